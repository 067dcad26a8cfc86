// The HTTP client for downloads, over libcurl's multi interface: one thread of its own runs
// every transfer of the process side by side, with their shared connections, DNS and TLS
// sessions. It follows no redirects and adds no Referer of its own; everything else is the
// library's default. A transfer that receives nothing for the stall time ends with an error.
// The client's thread loads the library when it starts; where it cannot, every transfer ends
// with that error.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/result.hpp"

namespace orlo {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;  // the complete set the program sends
};

// The first value of the header (name compared without case), as bytes.
std::optional<std::string> find_header(const std::vector<HttpHeader>& headers,
                                       std::string_view name);

// What one transfer tells its owner. Every call comes on the client's thread, in this order:
// at most one on_head, then on_body for each piece of the body, then on_end exactly once.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // The final response head. True receives the body; false ends the transfer unread.
  virtual bool on_head(int status, const std::vector<HttpHeader>& headers) = 0;
  // True goes on; false ends the transfer.
  virtual bool on_body(std::string_view data) = 0;
  // The transfer is over: ok after the whole body (or after on_head or on_body declined),
  // otherwise the library's error text.
  virtual void on_end(shell::Status result) = 0;
};

class HttpClient {
 public:
  struct Options {
    // How long a transfer may receive nothing before it fails.
    std::chrono::seconds stall_time{60};
  };

  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  static shell::Result<std::shared_ptr<HttpClient>> build(Options options);

  // Sends a GET request; from any thread. The sink hears of it on the client's thread.
  void start(const HttpRequest& request, std::shared_ptr<TransferSink> sink);

 private:
  struct Engine;
  explicit HttpClient(std::unique_ptr<Engine> engine);
  std::unique_ptr<Engine> engine_;
};

// The standard reason phrase of a status code, or none.
std::optional<std::string_view> reason_phrase(int status);

}  // namespace orlo
