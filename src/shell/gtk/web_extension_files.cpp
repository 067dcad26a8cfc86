#include "shell/gtk/web_extension_files.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <functional>
#include <string_view>

#include "shell/gtk/gref.hpp"

namespace orlo::embedded {
std::string_view web_extension_library();
}

namespace orlo::shell::gtk {

namespace {

constexpr const char* kLibraryName = "liborlo_web_extension.so";

Result<std::string> install() {
  const std::string_view library = embedded::web_extension_library();
  char digest[17];
  g_snprintf(digest, sizeof digest, "%016zx", std::hash<std::string_view>{}(library));
  GOwned<gchar> folder(
      g_build_filename(g_get_user_cache_dir(), "orlo-shell", "web-extension", digest, nullptr));
  const std::string directory = folder.get();
  const std::string target = directory + "/" + kLibraryName;

  gchar* existing = nullptr;
  gsize existing_size = 0;
  if (g_file_get_contents(target.c_str(), &existing, &existing_size, nullptr)) {
    GOwned<gchar> owned(existing);
    if (std::string_view(existing, existing_size) == library) return directory;
  }
  // Only the user may write the code that every web process loads.
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0)
    return Error("cannot create " + directory, ErrorKind::Io);
  GErrorHolder error;
  if (!g_file_set_contents_full(target.c_str(), library.data(), static_cast<gssize>(library.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out()))
    return Error("cannot write " + target + ": " + (error ? error->message : "unknown error"),
                 ErrorKind::Io);
  return directory;
}

}  // namespace

Result<std::string> web_extension_directory() {
  static const Result<std::string> directory = install();
  return directory;
}

}  // namespace orlo::shell::gtk
