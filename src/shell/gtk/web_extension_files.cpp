/*
 * Copies the web-process extension library built into the program to disk and reports the folder
 * holding it. install names a per-user cache folder after a hash of the library's bytes, keeps an
 * identical file already there and writes it otherwise. When the cache folder fails its ownership
 * checks, it falls back to a new temporary folder. web_extension_directory runs install once and
 * caches its result.
 */
#include "shell/gtk/web_extension_files.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <functional>
#include <string_view>

#include "shell/gtk/gref.hpp"
#include "shell/log.hpp"
#include "shell/owned_folder.hpp"

namespace orlo::embedded {
std::string_view web_extension_library();
}

namespace orlo::shell::gtk {

namespace {

constexpr const char* kLibraryName = "liborlo_web_extension.so";

Result<std::string> write_library(const std::string& directory, std::string_view library) {
  const std::string target = directory + "/" + kLibraryName;
  GErrorHolder error;
  // Mode 0600 keeps the file to its owner; on success the folder, not the file's path, is
  // returned.
  if (!g_file_set_contents_full(target.c_str(), library.data(), static_cast<gssize>(library.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out()))
    return Error("cannot write " + target + ": " + (error ? error->message : "unknown error"),
                 ErrorKind::Io);
  return directory;
}

Result<std::string> install() {
  const std::string_view library = embedded::web_extension_library();
  // 16 hex digits plus the terminating NUL.
  char digest[17];
  g_snprintf(digest, sizeof digest, "%016zx", std::hash<std::string_view>{}(library));
  // Every web process runs this code: only the user may be able to write it or its folders.
  auto folder = owned_folder(g_get_user_cache_dir(), {"orlo-shell", "web-extension", digest});
  if (!folder) {
    // A fresh folder of this start's own, which nobody else can have prepared.
    log_line("[shell] not using the cached page-channel library: " + folder.error().text);
    GErrorHolder error;
    GOwned<gchar> made(g_dir_make_tmp("orlo-web-extension-XXXXXX", error.out()));
    if (!made)
      return Error(std::string("cannot create a private folder: ") +
                       (error ? error->message : "unknown error"),
                   ErrorKind::Io);
    return write_library(made.get(), library);
  }
  auto existing = read_owned_file(*folder + "/" + kLibraryName);
  // A matching file is reused without writing; a missing or unreadable one fails read_owned_file
  // and is written afresh.
  if (existing && *existing == library) return *folder;
  return write_library(*folder, library);
}

}  // namespace

Result<std::string> web_extension_directory() {
  // Initialised once per process under the language's thread-safe static rules; an error is cached
  // too and returned on every call.
  static const Result<std::string> directory = install();
  return directory;
}

}  // namespace orlo::shell::gtk
