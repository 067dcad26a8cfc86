// A small HTTP client for downloads, over libcurl: GET requests with a given header set, the
// response head first, then the body one chunk at a time. It follows no redirects and adds no
// Referer of its own; everything else is the library's default. One client is shared by
// every download of the process, and with it its connections, DNS and TLS sessions.
#pragma once

#include <cstdint>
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

class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual int status() const = 0;
  // The first value of the header (name compared without case), as bytes.
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // The next piece of the body, valid until the next call; none at the end of the body.
  virtual shell::Result<std::optional<std::string_view>> next_chunk() = 0;
};

class HttpClient {
 public:
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  static shell::Result<std::shared_ptr<HttpClient>> build();

  // Sends the request and waits for the response head. Errors are the library's texts.
  shell::Result<std::unique_ptr<HttpResponse>> send(const HttpRequest& request);

 private:
  struct Shared;
  explicit HttpClient(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

// The standard reason phrase of a status code, or none.
std::optional<std::string_view> reason_phrase(int status);

}  // namespace orlo
