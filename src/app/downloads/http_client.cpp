#include "app/downloads/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace orlo {

namespace {

// How much received body the response may hold before it asks the library to pause.
constexpr size_t kMaxBuffered = 1 << 20;
// The library's receive buffer; larger than its default for fewer, bigger chunks.
constexpr long kReceiveBufferSize = 256 * 1024;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { curl_slist_free_all(list); }
  bool append(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

class CurlResponse : public HttpResponse {
 public:
  CurlResponse() { error_[0] = '\0'; }
  ~CurlResponse() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
  }

  shell::Status start(CURLSH* share, const HttpRequest& request) {
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) return shell::Error("failed to start an HTTP transfer");
    for (const auto& header : request.headers) {
      // "Name;" is the library's form for a header with an empty value ("Name:" would
      // remove the header).
      const std::string line =
          header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      if (!headers_.append(line)) return shell::Error("out of memory");
    }
    // Without these the library would add the Accept header only; removing nothing else.
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_.list);
    curl_easy_setopt(easy_, CURLOPT_SHARE, share);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_AUTOREFERER, 0L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlResponse::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlResponse::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
      return shell::Error("failed to start an HTTP transfer");
    while (!head_done_ && !finished_) {
      if (auto driven = drive(); !driven) return driven;
    }
    if (!head_done_) return transfer_error();
    return shell::ok();
  }

  int status() const override { return status_; }

  std::optional<std::string> header(std::string_view name) const override {
    for (const auto& [key, value] : headers_received_)
      if (equal_ignoring_case(key, name)) return value;
    return std::nullopt;
  }

  shell::Result<std::optional<std::string_view>> next_chunk() override {
    chunk_.clear();
    if (paused_) {
      paused_ = false;
      // May hand the held data to on_body at once.
      curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    while (buffer_.empty() && !finished_) {
      if (auto driven = drive(); !driven) return driven.error();
    }
    if (!buffer_.empty()) {
      std::swap(buffer_, chunk_);
      return std::optional<std::string_view>(chunk_);
    }
    if (result_ != CURLE_OK) return transfer_error();
    return std::optional<std::string_view>();
  }

 private:
  // One round of the transfer: lets the library work, then waits for the socket when
  // nothing happened.
  shell::Status drive() {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK)
      return shell::Error("HTTP transfer failed");
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        finished_ = true;
        result_ = message->data.result;
      }
    }
    if (finished_ || head_done_ || !buffer_.empty() || paused_) return shell::ok();
    if (curl_multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK)
      return shell::Error("HTTP transfer failed");
    return shell::ok();
  }

  shell::Error transfer_error() const {
    if (result_ == CURLE_OK) return shell::Error("connection closed before the response head");
    std::string text = curl_easy_strerror(result_);
    if (error_[0] != '\0') text += std::string(": ") + error_;
    return shell::Error(text, shell::ErrorKind::Io);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlResponse*>(self_ptr);
    const size_t length = size * count;
    if (self->head_done_) return length;  // trailers
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      self->headers_received_.clear();  // a new head (after an interim 1xx response)
      return length;
    }
    if (trim_ows(line).empty()) {
      long code = 0;
      curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 200 || code == 0) {
        self->status_ = static_cast<int>(code);
        self->head_done_ = true;
      }
      return length;
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      self->headers_received_.emplace_back(std::string(trim_ows(line.substr(0, colon))),
                                           std::string(trim_ows(line.substr(colon + 1))));
    }
    return length;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlResponse*>(self_ptr);
    const size_t length = size * count;
    if (self->buffer_.size() >= kMaxBuffered) {
      // Bounded memory: the library keeps this piece until the reader asks for more.
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->buffer_.append(data, length);
    return length;
  }

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  CurlSlist headers_;
  char error_[CURL_ERROR_SIZE];
  bool head_done_ = false;
  bool finished_ = false;
  bool paused_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_received_;
  std::string buffer_;  // received, not yet handed out
  std::string chunk_;   // handed out by the last next_chunk
};

}  // namespace

struct HttpClient::Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  ~Shared() {
    if (share) curl_share_cleanup(share);
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks[data].unlock();
  }
};

HttpClient::HttpClient(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
HttpClient::~HttpClient() = default;

shell::Result<std::shared_ptr<HttpClient>> HttpClient::build() {
  if (CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK)
    return shell::Error(curl_easy_strerror(init));
  auto shared = std::make_unique<Shared>();
  shared->share = curl_share_init();
  if (!shared->share) return shell::Error("failed to create the connection share");
  CURLSH* share = shared->share;
  bool set = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock) == CURLSHE_OK &&
             curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock) == CURLSHE_OK &&
             curl_share_setopt(share, CURLSHOPT_USERDATA, shared.get()) == CURLSHE_OK;
  for (curl_lock_data data :
       {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    set = set && curl_share_setopt(share, CURLSHOPT_SHARE, data) == CURLSHE_OK;
  }
  if (!set) return shell::Error("failed to set up the connection share");
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(shared)));
}

shell::Result<std::unique_ptr<HttpResponse>> HttpClient::send(const HttpRequest& request) {
  auto response = std::make_unique<CurlResponse>();
  if (auto started = response->start(shared_->share, request); !started) return started.error();
  return std::unique_ptr<HttpResponse>(std::move(response));
}

std::optional<std::string_view> reason_phrase(int status) {
  static const std::pair<int, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return phrase;
  return std::nullopt;
}

}  // namespace orlo
