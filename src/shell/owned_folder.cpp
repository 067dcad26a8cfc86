/*
 * Creates or opens a chain of folders under an absolute base and reads files in them, refusing
 * anything another user could own or change. owned_folder first checks the base. For each name it
 * creates the folder with mode 0700 and opens it relative to the previous folder's descriptor
 * without following links. It checks owner and write bits before moving on. read_owned_file
 * applies the same owner rule to one regular file.
 */
#include "shell/owned_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/unique_fd.hpp"

namespace orlo::shell {

namespace {

using Fd = UniqueFd;

Error os_error(const std::string& what, int code = errno) {
  return Error(what + ": " + std::strerror(code), ErrorKind::Io);
}

Status check_owner(const struct stat& info, const std::string& path) {
  if (info.st_uid != geteuid())
    return Error(path + " belongs to another user", ErrorKind::PermissionDenied);
  // 022 are the group and other write bits.
  if ((info.st_mode & 022) != 0)
    return Error(path + " can be written by other users", ErrorKind::PermissionDenied);
  return ok();
}

}  // namespace

Result<std::string> owned_folder(const std::string& base, const std::vector<std::string>& names) {
  if (base.empty() || base[0] != '/')
    return Error("not an absolute folder: " + base, ErrorKind::InvalidInput);
  // The folder stays open, and each later step works relative to this descriptor rather than
  // re-resolving the path string.
  Fd dir(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 && errno == ENOENT) {
    // The base is the user's cache folder, which may not exist yet: made private from the start.
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return os_error("cannot create " + base);
    dir = Fd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (dir.get() < 0) return os_error("cannot open " + base);
  struct stat info {};
  if (fstat(dir.get(), &info) != 0) return os_error("cannot inspect " + base);
  // /tmp-like folders are fine: there nobody can rename or remove another user's names.
  if (info.st_uid != geteuid() && info.st_uid != 0)
    return Error(base + " belongs to another user", ErrorKind::PermissionDenied);
  // Writable by others is allowed only with the sticky bit set.
  if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)
    return Error(base + " can be written by other users", ErrorKind::PermissionDenied);

  std::string path = base;
  for (const auto& name : names) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return Error("not a folder name: " + name, ErrorKind::InvalidInput);
    path += "/" + name;
    // An existing folder is accepted and then held to the same checks as a new one.
    if (mkdirat(dir.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
      return os_error("cannot create " + path);
    // O_NOFOLLOW refuses a symbolic link in the folder's place; a plain file there fails
    // O_DIRECTORY.
    Fd next(openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return os_error("cannot open " + path);
    if (fstat(next.get(), &info) != 0) return os_error("cannot inspect " + path);
    if (auto owned = check_owner(info, path); !owned) return owned.error();
    dir = std::move(next);
  }
  return path;
}

Result<std::string> read_owned_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check then refuses.
  Fd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return os_error("cannot open " + path);
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return os_error("cannot inspect " + path);
  if (!S_ISREG(info.st_mode)) return Error(path + " is not a file", ErrorKind::PermissionDenied);
  if (auto owned = check_owner(info, path); !owned) return owned.error();
  // Reads at most the size fstat reported; a file that shrinks meanwhile stops at the zero-byte
  // read and is cut to what was read.
  std::string content(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = read(file.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("cannot read " + path);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  content.resize(done);
  return content;
}

}  // namespace orlo::shell
