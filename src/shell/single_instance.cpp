#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "shell/paths.hpp"
#include "shell/unique_fd.hpp"

namespace orlo::shell {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr char kMagic[8] = {'O', 'R', 'L', 'O', 'S', 'I', '1', '\n'};
constexpr size_t kMaxMessage = 1 << 20;  // arguments past this are not a real start
constexpr char kAck = 'K';
constexpr auto kIoTimeout = 3s;        // one peer's read or write
constexpr auto kConnectPatience = 5s;  // the first instance between its lock and its socket

Error os_error(const std::string& what, int code = errno) {
  return Error(what + ": " + std::generic_category().message(code), ErrorKind::Io);
}

using Fd = UniqueFd;

Status create_folder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return ok();
  if (errno != ENOENT) return os_error("cannot create the instance folder " + folder);
  // The fallback folder lies under the user's cache folder, which may not exist yet.
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto parent = make_private_folder(folder.substr(0, slash)); !parent)
      return Error("cannot create the instance folder " + folder + ": " + parent.error().text,
                   ErrorKind::Io);
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return os_error("cannot create the instance folder " + folder);
  return ok();
}

// The folder holds the lock and the socket: it must be ours alone, never a link planted by
// someone else (in /tmp anyone may create names).
Status prepare_folder(const std::string& folder) {
  if (auto created = create_folder(folder); !created) return created;
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return os_error("cannot open the instance folder " + folder);
  struct stat info {};
  if (fstat(dir.get(), &info) != 0) return os_error("cannot inspect the instance folder " + folder);
  if (info.st_uid != geteuid())
    return Error("the instance folder " + folder + " belongs to another user",
                 ErrorKind::PermissionDenied);
  if ((info.st_mode & 077) != 0 && fchmod(dir.get(), 0700) != 0)
    return os_error("cannot make the instance folder private " + folder);
  return ok();
}

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return Error("the instance socket path is too long: " + path, ErrorKind::InvalidInput);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == geteuid();
}

// Waits for the descriptor until the deadline; false when it did not become ready.
bool wait_for(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool write_all(int fd, const std::string& data, SteadyClock::time_point deadline) {
  size_t done = 0;
  while (done < data.size()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void put_u32(std::string& out, uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string encode(const InstanceMessage& message) {
  std::string out(kMagic, sizeof kMagic);
  put_u32(out, static_cast<uint32_t>(message.args.size()));
  for (const auto& arg : message.args) {
    put_u32(out, static_cast<uint32_t>(arg.size()));
    out += arg;
  }
  put_u32(out, static_cast<uint32_t>(message.cwd.size()));
  out += message.cwd;
  return out;
}

std::optional<InstanceMessage> decode(const std::string& data) {
  size_t at = 0;
  auto take_u32 = [&](uint32_t& value) {
    if (data.size() - at < sizeof value) return false;
    std::memcpy(&value, data.data() + at, sizeof value);
    at += sizeof value;
    return true;
  };
  auto take_text = [&](std::string& text) {
    uint32_t length = 0;
    if (!take_u32(length) || data.size() - at < length) return false;
    text.assign(data, at, length);
    at += length;
    return true;
  };
  if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
    return std::nullopt;
  at = sizeof kMagic;
  InstanceMessage message;
  uint32_t count = 0;
  if (!take_u32(count) || count > data.size()) return std::nullopt;
  message.args.resize(count);
  for (auto& arg : message.args)
    if (!take_text(arg)) return std::nullopt;
  if (!take_text(message.cwd) || at != data.size()) return std::nullopt;
  return message;
}

enum class SendOutcome { Delivered, NoListener, Failed };

// Connects to the running instance, sends the message and waits for its acknowledgement.
SendOutcome send_message(const sockaddr_un& address, const InstanceMessage& message,
                         std::string& failure) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    failure = os_error("cannot create a socket").text;
    return SendOutcome::Failed;
  }
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return SendOutcome::NoListener;
    failure = os_error("cannot reach the running instance").text;
    return SendOutcome::Failed;
  }
  if (!peer_is_same_user(fd.get())) {
    failure = "the instance socket is held by another user";
    return SendOutcome::Failed;
  }
  const auto deadline = SteadyClock::now() + kIoTimeout;
  if (!write_all(fd.get(), encode(message), deadline)) {
    failure = "the running instance did not take the arguments";
    return SendOutcome::Failed;
  }
  shutdown(fd.get(), SHUT_WR);
  char ack = 0;
  while (wait_for(fd.get(), POLLIN, deadline)) {
    ssize_t n = recv(fd.get(), &ack, 1, MSG_DONTWAIT);
    if (n == 1 && ack == kAck) return SendOutcome::Delivered;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;
  }
  failure = "the running instance did not answer";
  return SendOutcome::Failed;
}

}  // namespace

Result<SingleInstance::Outcome> SingleInstance::start(const std::string& folder,
                                                      const InstanceMessage& message,
                                                      Receiver receiver) {
  if (auto prepared = prepare_folder(folder); !prepared) return prepared.error();
  const std::string lock_path = folder + "/instance.lock";
  const std::string socket_path = folder + "/instance.sock";
  auto address = socket_address(socket_path);
  if (!address) return address.error();

  Fd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return os_error("cannot open the instance lock " + lock_path);

  const auto give_up = SteadyClock::now() + kConnectPatience;
  for (;;) {
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      // First instance. Whatever socket is there was left by one that ended.
      unlink(socket_path.c_str());
      Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (listener.get() < 0) return os_error("cannot create the instance socket");
      if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return os_error("cannot bind the instance socket " + socket_path);
      if (listen(listener.get(), 16) != 0) return os_error("cannot listen on the instance socket");
      int wake[2];
      if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return os_error("cannot create a pipe");
      std::shared_ptr<SingleInstance> instance(new SingleInstance(
          lock.release(), listener.release(), wake, socket_path, std::move(receiver)));
      return Outcome(Listening{std::move(instance)});
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return os_error("cannot lock " + lock_path);

    std::string failure;
    switch (send_message(*address, message, failure)) {
      case SendOutcome::Delivered:
        return Outcome(HandedOver{});
      case SendOutcome::Failed:
        return Outcome(Unreachable{failure});
      case SendOutcome::NoListener:
        // The lock holder is between taking the lock and listening, or just ended.
        if (SteadyClock::now() > give_up)
          return Outcome(Unreachable{"the running instance does not listen"});
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
        break;
    }
  }
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, int wake_fd[2], std::string socket_path,
                               Receiver receiver)
    : lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      wake_read_(wake_fd[0]),
      wake_write_(wake_fd[1]),
      socket_path_(std::move(socket_path)),
      receiver_(std::move(receiver)) {
  thread_ = std::thread([this] { accept_loop(); });
}

SingleInstance::~SingleInstance() {
  char byte = 1;
  (void)!write(wake_write_, &byte, 1);
  if (thread_.joinable()) thread_.join();
  unlink(socket_path_.c_str());  // still ours: the lock is held until the close below
  close(listen_fd_);
  close(wake_read_);
  close(wake_write_);
  close(lock_fd_);
}

namespace {

// One connected later start: what it sent so far, and until when it may take.
struct Peer {
  Fd fd;
  SteadyClock::time_point deadline;
  std::string data;
};

constexpr size_t kMaxPeers = 64;  // past this the peer closest to its deadline goes

void accept_peers(int listen_fd, std::vector<std::unique_ptr<Peer>>& peers) {
  for (;;) {
    Fd fd(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (fd.get() < 0) return;
    // The folder is private already; the peer check also keeps out a process of another user
    // that was handed the socket some other way.
    if (!peer_is_same_user(fd.get())) continue;
    if (peers.size() >= kMaxPeers) {
      auto oldest = std::min_element(peers.begin(), peers.end(), [](const auto& a, const auto& b) {
        return a->deadline < b->deadline;
      });
      peers.erase(oldest);
    }
    auto peer = std::make_unique<Peer>();
    peer->fd = std::move(fd);
    peer->deadline = SteadyClock::now() + kIoTimeout;
    peers.push_back(std::move(peer));
  }
}

// Takes what the peer has sent; false once the peer is done with (served, or dropped).
bool read_peer(Peer& peer, const SingleInstance::Receiver& receiver) {
  char buffer[8192];
  for (;;) {
    ssize_t n = recv(peer.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN;
    }
    if (n == 0) break;
    peer.data.append(buffer, static_cast<size_t>(n));
    if (peer.data.size() > kMaxMessage) return false;
  }
  auto message = decode(peer.data);
  if (!message) return false;
  if (receiver) receiver(std::move(*message));
  // One byte into an empty socket buffer: it goes at once or the peer is gone.
  (void)!send(peer.fd.get(), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  return false;
}

}  // namespace

// Every peer is read at once, each within its own deadline, so that no idle or slow connection
// (a stray client, a start that hangs) keeps a real later start waiting.
void SingleInstance::accept_loop() {
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<pollfd> fds;
  for (;;) {
    const auto now = SteadyClock::now();
    std::erase_if(peers, [&](const auto& peer) { return peer->deadline <= now; });
    int timeout = -1;
    for (const auto& peer : peers) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(peer->deadline - now).count();
      if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
    }
    fds.assign({{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}});
    for (const auto& peer : peers) fds.push_back({peer->fd.get(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    // Peers first: `fds` follows `peers` as it was before the new ones are accepted.
    std::vector<std::unique_ptr<Peer>> reading;
    for (size_t i = 0; i < peers.size(); ++i)
      if (fds[i + 2].revents == 0 || read_peer(*peers[i], receiver_))
        reading.push_back(std::move(peers[i]));
    peers = std::move(reading);
    if (fds[0].revents & POLLIN) accept_peers(listen_fd_, peers);
  }
}

Result<std::string> instance_folder(const std::string& app_id) {
  if (app_id.empty() || app_id == "." || app_id == ".." || app_id.find('/') != std::string::npos)
    return Error("the application identifier \"" + app_id + "\" cannot name a folder",
                 ErrorKind::InvalidInput);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + app_id;
  // Not /tmp: there any other user may take the name first and switch single instance off.
  auto cache = cache_dir();
  if (!cache) return cache.error();
  return *cache + "/" + app_id + "/instance";
}

InstanceMessage current_start() {
  InstanceMessage message;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    message.args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char> cwd(4096);
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return message;
    cwd.resize(cwd.size() * 2);
  }
  message.cwd = cwd.data();
  return message;
}

}  // namespace orlo::shell
