/*
 * Runs a loopback HTTP server for tests on threads. The constructor binds a listening socket,
 * reads back the port and starts an accept thread; each accepted connection gets its own thread
 * running serve, which reads the head, parses it, records a copy and hands the request with an
 * HttpTestConnection to the handler before closing. mutex_ guards the open sockets, connection
 * threads and recorded requests that these threads and the destructor share.
 */
#include "http_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace orlo::testing {

namespace {
// Byte-wise comparison after tolower; the cast to unsigned char keeps bytes above 127 out of
// tolower's undefined range.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// The first header whose name matches ignoring case wins, so header("content-type") finds
// "Content-Type".
std::optional<std::string> HttpTestRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return value;
  return std::nullopt;
}

bool HttpTestConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; partial writes
    // loop on the rest.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool HttpTestConnection::respond(int status, std::string_view reason,
                                 const std::vector<std::pair<std::string, std::string>>& headers,
                                 std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  // 204 and 304 responses carry no body, so they get no Content-Length.
  if (status != 204 && status != 304)
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return send(head) && send(body);
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, read back below.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("bind/listen");
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpTestServer::~HttpTestServer() {
  // Shutting and closing the listening socket makes accept4 fail, which ends accept_loop.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  acceptor_.join();
  // The threads are taken out under the lock and joined after it, since each serve takes mutex_
  // before it ends.
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Wake handlers blocked on a client that has gone.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    connections.swap(connections_);
  }
  for (auto& thread : connections) thread.join();
}

std::string HttpTestServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpTestRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpTestServer::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpTestServer::serve(int fd) {
  std::string received;
  char buffer[4096];
  size_t head_end = std::string::npos;
  // Reads until the blank line ending the head; a body is never read. If the peer closes first, no
  // request is recorded and the handler is not called.
  while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  if (head_end != std::string::npos) {
    HttpTestRequest request;
    std::string_view head(received.data(), head_end);
    size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    // For "GET /file?x=1 HTTP/1.1" the method is "GET" and the target "/file?x=1".
    const size_t first_space = line.find(' ');
    const size_t second_space = line.find(' ', first_space + 1);
    request.method = std::string(line.substr(0, first_space));
    request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
    // Each further line splits at its first colon; lines without one are skipped, and only leading
    // spaces of the value are dropped.
    while (line_end != std::string_view::npos && line_end < head.size()) {
      const size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      line = head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so requests() sees it even while the handler is still
      // writing.
      requests_.push_back(request);
    }
    HttpTestConnection connection(fd);
    handler_(request, connection);
  }
  // The socket leaves open_fds_ and is closed while the lock is held, so the destructor never
  // shuts down a closed descriptor.
  std::lock_guard lock(mutex_);
  std::erase(open_fds_, fd);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace orlo::testing
