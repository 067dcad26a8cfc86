/*
 * Finds the user's known folders from absolute XDG variables, HOME or the password database, and
 * provides the file helpers built on them: private folders, whole-file writes, cleanup of leftover
 * temporaries and UTF-8 text reads. The application folders join the configured identifier onto a
 * base folder after refusing any identifier that would leave it. write_file_atomically opens a
 * temporary through open_temporary, lets TemporaryFile write, sync and rename it, then syncs the
 * folder; the TemporaryFile destructor unlinks the temporary whenever the rename did not happen.
 * Unique temporaries carry a marker naming their writer, which remove_dead_writers_temporaries
 * reads back to find those whose process has died. OS failures become Error values through
 * os_error.
 */
#include "shell/paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/log.hpp"
#include "shell/temp_marker.hpp"

namespace orlo::shell {

namespace {

// Maps errno to an ErrorKind and prefixes the optional context; for example ENOENT with "cannot
// write a" gives kind NotFound and "cannot write a: <system message> (os error 2)", while an empty
// context leaves only the message and code.
Error os_error(int code, const std::string& what) {
  ErrorKind kind = ErrorKind::Io;
  if (code == ENOENT) kind = ErrorKind::NotFound;
  if (code == EACCES || code == EPERM) kind = ErrorKind::PermissionDenied;
  if (code == EEXIST) kind = ErrorKind::AlreadyExists;
  std::string text =
      std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
  if (!what.empty()) text = what + ": " + text;
  return Error(text, kind);
}

// XDG base variables count only when they hold an absolute path; relative ones are ignored.
std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails the same test, because its first character is the terminating NUL.
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// The identifier names a folder of its own: anything that would leave the base folder is refused.
Result<std::string> join_identifier(Result<std::string> base, const std::string& identifier) {
  if (!base) return base.error();
  // Each refused form would step out of the base or name the base itself, so the joined path is
  // always exactly one level below it.
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string::npos || identifier.find('\0') != std::string::npos)
    return Error("the application identifier \"" + identifier + "\" cannot name a folder",
                 ErrorKind::InvalidInput);
  return *base + "/" + identifier;
}

// "$HOME/Downloads" or "/abs/path" as written in user-dirs.dirs; none for other forms.
std::optional<std::string> user_dir_value(const std::string& raw, const std::string& home) {
  // Backslash escapes the next character; a lone trailing backslash is kept as it is.
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
  std::string value = raw.substr(1, raw.size() - 2);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      out += value[++i];
    } else {
      out += value[i];
    }
  }
  // "$HOME/Downloads" becomes home + "/Downloads" and a bare "$HOME" becomes home, but "$HOMEx" is
  // refused because the rest must start with a slash.
  if (out.rfind("$HOME", 0) == 0) {
    std::string rest = out.substr(5);
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return home + rest;
  }
  if (!out.empty() && out.front() == '/') return out;
  return std::nullopt;
}

// The lead byte fixes the sequence length (2, 3 or 4) and its payload bits; each following byte
// must have the form 10xxxxxx and adds six bits. For example "\xC0\x80" decodes to 0 with length
// 2, an overlong form, so it is refused.
bool valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

}  // namespace

Result<std::string> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  // If the entry does not fit this buffer, getpwuid_r fails and the function reports the home
  // folder as not found.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return std::string(found->pw_dir);
  return Error("the home folder is not known", ErrorKind::NotFound);
}

Result<std::string> roaming_app_data_dir() {
  if (auto dir = absolute_env("XDG_CONFIG_HOME")) return *dir;
  auto home = home_dir();
  if (!home) return home.error();
  return *home + "/.config";
}

Result<std::string> local_app_data_dir() {
  if (auto dir = absolute_env("XDG_DATA_HOME")) return *dir;
  auto home = home_dir();
  if (!home) return home.error();
  return *home + "/.local/share";
}

Result<std::string> cache_dir() {
  if (auto dir = absolute_env("XDG_CACHE_HOME")) return *dir;
  auto home = home_dir();
  if (!home) return home.error();
  return *home + "/.cache";
}

Result<std::string> downloads_dir() {
  auto home = home_dir();
  if (!home) return home.error();
  auto config = roaming_app_data_dir();
  if (config) {
    std::ifstream in(*config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOWNLOAD_DIR=";
    // Only lines that start exactly with the key count; the first usable value wins, and a value
    // equal to home is skipped so a later line or ~/Downloads applies. A missing file leaves the
    // stream failed, so the loop does not run.
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) != 0) continue;
      if (auto dir = user_dir_value(line.substr(key.size()), *home)) {
        // A value equal to the home folder means "not set up" to the XDG tools.
        if (*dir != *home && *dir != *home + "/") return *dir;
      }
    }
  }
  return *home + "/Downloads";
}

Result<std::string> app_data_dir(const App& app) {
  return join_identifier(roaming_app_data_dir(), app.context().config.identifier);
}

Result<std::string> app_local_data_dir(const App& app) {
  return join_identifier(local_app_data_dir(), app.context().config.identifier);
}

Result<std::string> app_cache_dir(const App& app) {
  return join_identifier(cache_dir(), app.context().config.identifier);
}

Result<std::string> current_exe_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    // readlink does not add a terminating NUL and silently truncates, so a result that fills the
    // buffer may be cut off; the buffer doubles (4096, 8192, ...) until the path fits with room to
    // spare.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return os_error(errno, "cannot resolve the executable");
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

Status make_private_folder(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return Error("no folder name", ErrorKind::InvalidInput);
  // The missing part of the path, from the folder up to the first one that exists.
  std::vector<std::string> missing;
  // lstat counts a link as existing, so the walk never creates anything beyond it. The walk stops
  // at a top-level name ("/a") or at a relative name without a slash.
  for (std::string at = folder; !at.empty();) {
    struct stat info {};
    if (lstat(at.c_str(), &info) == 0) break;
    if (errno != ENOENT) return os_error(errno, "");
    missing.push_back(at);
    const size_t slash = at.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    at.resize(slash);
  }
  // Creation goes from the outermost missing folder inward, since each mkdir needs its parent;
  // EEXIST is accepted because another process may create a folder between the lstat and the
  // mkdir.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno, "");
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno, "");
  struct stat info {};
  int code = fstat(fd, &info) == 0 ? 0 : errno;
  // Someone else's folder (a shared mount, say) is not ours to change.
  if (code == 0 && info.st_uid == geteuid() && (info.st_mode & 077) != 0 &&
      fchmod(fd, info.st_mode & 07700) != 0)
    code = errno;
  close(fd);
  if (code != 0) return os_error(code, "");
  return ok();
}

namespace {

// The temporary file of one whole-file write: removed again unless it became the file.
class TemporaryFile {
 public:
  // Takes ownership of the open descriptor; the object is not copyable, so only one destructor
  // closes and unlinks.
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Runs on every path out of write_file_atomically, so an error at any step leaves no temporary
  // behind.
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_) unlink(path_.c_str());
  }

  // Writes everything and syncs it: the data must be on disk before the rename makes it the
  // file, or a crash can leave an empty file under the real name.
  int write_all(std::string_view content) {
    size_t written = 0;
    while (written < content.size()) {
      ssize_t n = write(fd_, content.data() + written, content.size() - written);
      if (n < 0) {
        // A short write continues from where it stopped, and a signal interruption retries; the
        // return value is 0 or the errno of the failing call.
        if (errno == EINTR) continue;
        return errno;
      }
      written += static_cast<size_t>(n);
    }
    if (fsync(fd_) != 0) return errno;
    // fd_ becomes -1 before close so the destructor never closes the descriptor a second time,
    // even when close fails.
    const int fd = std::exchange(fd_, -1);
    return close(fd) == 0 ? 0 : errno;
  }

  int rename_to(const std::string& target) {
    if (rename(path_.c_str(), target.c_str()) != 0) return errno;
    renamed_ = true;
    return 0;
  }

 private:
  std::string path_;
  int fd_;
  bool renamed_ = false;
};

// O_NOFOLLOW makes the open fail when the temporary's name is a symbolic link instead of writing
// through it.
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;

// Readable by the user only: what the program keeps is private.
Result<std::unique_ptr<TemporaryFile>> open_temporary(const std::string& folder,
                                                      const std::string& name,
                                                      const std::string& path,
                                                      TemporaryName naming) {
  if (naming == TemporaryName::Partial) {
    const std::string temp = path + ".partial";
    // O_TRUNC empties a .partial file an earlier crash left behind; the name derives from the
    // whole path, so it lands in the target's folder too.
    int fd = open(temp.c_str(), kTemporaryFlags | O_TRUNC, 0600);
    if (fd < 0) return os_error(errno, "cannot write " + temp);
    return std::make_unique<TemporaryFile>(temp, fd);
  }
  // The counter is shared by all calls in the process, and the identity and key are computed once,
  // so each name differs within the process and the marker stays readable by a later start.
  static std::atomic<unsigned> counter{0};
  // Who writes, told once: the marker lets a later start remove what a killed process left.
  static const ProcessIdentity writer = current_process_identity();
  static const std::string key = temp_marker_key();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        folder + "/" + writer_temp_name(name, writer, counter.fetch_add(1), key);
    // O_EXCL refuses an existing name, so a clash moves on to the next serial; any other error
    // stops at once, and after 100 clashes the write fails.
    int fd = open(temp.c_str(), kTemporaryFlags | O_EXCL, 0600);
    if (fd >= 0) return std::make_unique<TemporaryFile>(temp, fd);
    if (errno != EEXIST) return os_error(errno, "cannot write " + path);
  }
  return Error("cannot write " + path + ": no free temporary name", ErrorKind::Io);
}

// Makes the rename itself durable; a folder that cannot be synced only loses that.
void sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view content,
                             WriteOptions options) {
  const size_t slash = path.rfind('/');
  // "a.json" splits into "." and "a.json", "/x" into "/" and "x"; "dir/" has an empty name and is
  // refused.
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return Error("no file name in \"" + path + "\"", ErrorKind::InvalidInput);
  if (options.create_parents) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return os_error(error.value(), "cannot create " + folder);
  }

  auto temporary = open_temporary(folder, name, path, options.temporary);
  if (!temporary) return temporary.error();
  // The rename happens only after all data is synced and closed; on either failure the destructor
  // removes the temporary and the target is untouched.
  if (int code = (*temporary)->write_all(content)) return os_error(code, "cannot write " + path);
  if (int code = (*temporary)->rename_to(path)) return os_error(code, "cannot replace " + path);
  // Failure to sync the folder is not reported; the new content is already in place.
  sync_folder(folder);
  return ok();
}

std::string writer_temp_name(std::string_view name, const ProcessIdentity& writer, uint64_t serial,
                             std::string_view key) {
  // For "state.json" this gives ".state.json.tmp-" followed by a marker computed over that prefix,
  // which is what remove_dead_writers_temporaries checks.
  const std::string before = "." + std::string(name) + std::string(kWriterTempInfix);
  return before + temp_marker(key, before, writer, serial);
}

void remove_dead_writers_temporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string key = temp_marker_key();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The last ".tmp-" marks where the marker starts, so a file name that itself contains ".tmp-"
    // still splits correctly.
    const size_t infix = name.rfind(kWriterTempInfix);
    if (!name.starts_with('.') || infix == std::string_view::npos) continue;
    const size_t marker_start = infix + kWriterTempInfix.size();
    // A name whose marker does not check out against its prefix and key has no owner and is left
    // alone.
    auto owner = temp_marker_owner(key, name.substr(0, marker_start), name.substr(marker_start));
    if (!owner || process_running(*owner)) continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat info {};
    // lstat keeps links and folders out; only a regular file is unlinked, and ENOENT is ignored
    // because another process may have removed it first.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
      log_line("[shell] could not remove the temporary " + path + ": " +
               std::generic_category().message(errno));
  }
  closedir(dir);
}

Result<std::string> read_text_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno, "");
  std::string content;
  char buffer[65536];
  for (;;) {
    // Reads in 64 KiB chunks until end of file, retrying on EINTR; an empty file gives an empty
    // string, which passes the UTF-8 check.
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      close(fd);
      return os_error(code, "");
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!valid_utf8(content))
    return Error("stream did not contain valid UTF-8", ErrorKind::InvalidData);
  return content;
}

}  // namespace orlo::shell
