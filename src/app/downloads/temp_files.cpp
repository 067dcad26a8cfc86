/*
 * Keeps the registry of this process's download temporaries. `create` opens a new temporary
 * exclusively, and `reserve` only picks a name for the web view; both record the path in paths_
 * under mutex_. `publish` moves a registered temporary to a free final name without ever replacing
 * a file, trying names from next_free in turn. `discard` and `discard_all` delete temporaries
 * together with their companion files. After `discard_all` sets closed_, `create`, `reserve` and
 * `publish` all fail. `remove_stale_download_temps` works apart from the registry and deletes
 * marked temporaries whose process has stopped.
 */
#include "app/downloads/temp_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "shell/log.hpp"
#include "util/file_names.hpp"
#include "util/path_style.hpp"

namespace orlo {

namespace {

// The companion path is the temporary path with kWebViewPartSuffix appended; it is removed
// together with the temporary.
std::string companion_of(const std::string& temp) { return temp + std::string(kWebViewPartSuffix); }

// Moves `from` to `to` unless something exists at `to`; 0 or the error number.
int move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only the three errors meaning this kind of move is unavailable fall through to the fallbacks;
  // EEXIST returns at once, so publish can try the next name.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // File systems without that move: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  // EEXIST and other real errors return here; the remaining three mean the file system has no hard
  // links.
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  // Nor hard links: the name is taken exclusively, then the empty file replaced.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  ::close(fd);
  // This rename replaces the empty placeholder that was just created exclusively under the final
  // name.
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  // errno is saved before unlink can change it, and the placeholder is removed so that no empty
  // file stays under the final name.
  const int error = errno;
  ::unlink(to.c_str());
  return error;
}

void remove_logged(const std::string& path) {
  // A missing file (ENOENT) is not logged, since both discard paths also try a companion that may
  // never have been written.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    shell::log_line("[Orlo] Failed to remove partial download " + path + ": " +
                    system_error_text(errno));
}

}  // namespace

std::string DownloadTempFiles::next_temp_path(const std::string& destination) {
  // The serial is incremented on every call, so two temporaries for one destination get different
  // names: the first two calls for /d/a.zip pass serials 1 and 2. Every caller holds mutex_.
  const PathSplit split = split_last_component(destination, kNativePathStyle);
  return join_path(std::string(split.parent),
                   download_temp_name(split.name, owner_, ++serial_, key_), kNativePathStyle);
}

shell::Result<OutputFile> DownloadTempFiles::create(const std::string& destination) {
  // This check runs before any file operation, as publish does for its candidates.
  if (destination.find('\0') != std::string::npos)
    return shell::Error("Failed to create file: file name contained an unexpected NUL byte",
                        shell::ErrorKind::InvalidInput);
  std::lock_guard lock(mutex_);
  if (closed_) return shell::Error("Failed to create file: the program is ending");
  // With O_EXCL each try fails on an existing name instead of opening it. EEXIST and EINTR move on
  // to the next serial, up to kMaxCreateAttempts names, and any other error ends the loop.
  for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
    const std::string temp = next_temp_path(destination);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The path is registered before it is handed out, so discard_all removes it even if the
      // caller never publishes.
      paths_.insert(temp);
      return OutputFile(fd, temp);
    }
    if (errno != EEXIST && errno != EINTR)
      return shell::Error("Failed to create file: " + system_error_text(errno),
                          shell::ErrorKind::Io);
  }
  return shell::Error("Failed to create file: no free download filename",
                      shell::ErrorKind::AlreadyExists);
}

shell::Result<std::string> DownloadTempFiles::reserve(const std::string& destination) {
  std::lock_guard lock(mutex_);
  if (closed_) return shell::Error("the program is ending");
  // Only the name is chosen and no file is created, yet the path is registered so that cleanup
  // covers whatever is written under it.
  std::string temp = next_temp_path(destination);
  paths_.insert(temp);
  return temp;
}

shell::Result<std::string> DownloadTempFiles::publish(const std::string& temp,
                                                      const std::string& destination,
                                                      const NextFreePath& next_free) {
  std::lock_guard lock(mutex_);
  // An unregistered temporary is refused too, for example one already published or discarded, so
  // the same path is never moved twice.
  if (closed_ || !paths_.contains(temp))
    return shell::Error("Failed to create file: the program is ending");
  // Each EEXIST feeds the rejected candidate back into next_free, so the sequence of tried names
  // depends wholly on that function.
  std::string candidate = next_free(destination);
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxCreateAttempts)
      return shell::Error("Failed to create file: no free download filename",
                          shell::ErrorKind::AlreadyExists);
    // A NUL would cut the name short at the system boundary and save under another name.
    if (candidate.find('\0') != std::string::npos)
      return shell::Error("Failed to create file: file name contained an unexpected NUL byte",
                          shell::ErrorKind::InvalidInput);
    const int error = move_without_replacing(temp, candidate);
    if (error == 0) {
      // The path leaves the registry only on success; on every failure it stays, so discard or
      // discard_all can still remove it.
      paths_.erase(temp);
      ::unlink(companion_of(temp).c_str());  // the web view's, when it left one
      return candidate;
    }
    if (error != EEXIST)
      return shell::Error("Failed to create file: " + system_error_text(error),
                          shell::ErrorKind::Io);
    candidate = next_free(candidate);
  }
}

shell::Result<std::string> DownloadTempFiles::publish(const std::string& temp,
                                                      const std::string& destination) {
  return publish(temp, destination,
                 [](const std::string& path) { return next_free_download_path(path); });
}

void DownloadTempFiles::discard(const std::string& temp) {
  std::lock_guard lock(mutex_);
  // An unregistered path leaves the disk untouched.
  if (!paths_.erase(temp)) return;  // already removed at the end of the program
  remove_logged(temp);
  remove_logged(companion_of(temp));
}

void DownloadTempFiles::discard_all() {
  std::lock_guard lock(mutex_);
  // closed_ is set under the same lock as the removals, so a create or publish waiting on mutex_
  // sees it and fails instead of leaving a file behind after the sweep.
  closed_ = true;
  for (const auto& temp : paths_) {
    remove_logged(temp);
    remove_logged(companion_of(temp));
  }
  paths_.clear();
}

DownloadOwner current_download_owner() { return shell::current_process_identity(); }

bool download_owner_running(const DownloadOwner& owner) { return shell::process_running(owner); }

void remove_stale_download_temps(const std::string& folder, std::string_view key) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    // Only names for which download_temp_owner yields an owner under this key are considered, and
    // only while that owner is not running.
    auto owner = download_temp_owner(entry->d_name, key);
    if (!owner || download_owner_running(*owner)) continue;
    const std::string path = join_path(folder, entry->d_name, kNativePathStyle);
    struct stat info {};
    // lstat does not follow symbolic links, so a link or directory with a marked name is skipped
    // and only regular files are deleted.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    remove_logged(path);
  }
  ::closedir(dir);
}

}  // namespace orlo
