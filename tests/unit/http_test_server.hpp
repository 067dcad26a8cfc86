// A small HTTP/1.1 server on 127.0.0.1 for download tests: each connection gets one request
// and one response, written by the test's handler, then the server closes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orlo::testing {

struct HttpTestRequest {
  std::string method;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> header(std::string_view name) const;
};

class HttpTestConnection {
 public:
  explicit HttpTestConnection(int fd) : fd_(fd) {}
  // Writes all of the bytes; false when the peer has gone.
  bool send(std::string_view bytes);
  // A whole response with Content-Length and "Connection: close".
  bool respond(int status, std::string_view reason,
               const std::vector<std::pair<std::string, std::string>>& headers = {},
               std::string_view body = {});

 private:
  int fd_;
};

class HttpTestServer {
 public:
  using Handler = std::function<void(const HttpTestRequest&, HttpTestConnection&)>;
  explicit HttpTestServer(Handler handler);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path) const;
  std::vector<HttpTestRequest> requests() const;

 private:
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<int> open_fds_;
  std::vector<HttpTestRequest> requests_;
};

}  // namespace orlo::testing
