/*
 * Runs every download's HTTP GET on one dedicated thread using libcurl's multi interface. start
 * queues a Handover under the engine mutex and wakes the thread, through multi_wakeup once the
 * multi handle exists or the condition variable before that. The thread's run loop loads the
 * library, then repeatedly turns queued hand-overs into Transfers, drives multi_perform, finishes
 * completed handles and polls. Each Transfer parses response headers itself, passes the final head
 * and body pieces to its TransferSink, and reports one outcome. Destroying the client stops and
 * joins the thread before freeing library handles.
 */
#include "app/downloads/http_client.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "shell/curl_library.hpp"

namespace orlo {

namespace {

// The library's receive buffer; larger than its default for fewer, bigger writes.
constexpr long kReceiveBufferSize = 512 * 1024;
// How long the client's thread sleeps at most when no socket is ready; a new transfer or
// the end wakes it at once.
constexpr int kPollMilliseconds = 1000;

// Sizes must match first, so a trailing space makes names differ; each byte is cast to unsigned
// char before tolower, as tolower requires.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Leading space and tab are stripped; at the end CR and LF too, since header lines arrive with
// their line ending, e.g. " text/html\r\n" becomes "text/html".
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Owns a libcurl header list; append keeps the old list when the library returns null, so a failed
// append loses no entries, and the destructor frees whatever was built.
struct CurlSlist {
  explicit CurlSlist(const shell::CurlLibrary& library) : curl(library) {}
  ~CurlSlist() { curl.slist_free_all(list); }
  bool append(const std::string& line) {
    curl_slist* next = curl.slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
  const shell::CurlLibrary& curl;
  curl_slist* list = nullptr;
};

// One request, from its start to its end, on the client's thread.
struct Transfer {
  Transfer(const shell::CurlLibrary& library, HttpRequest to_send,
           std::shared_ptr<TransferSink> told)
      : curl(library), request(std::move(to_send)), sink(std::move(told)), headers(library) {
    // The buffer must start empty: outcome appends its text only when the library wrote something
    // into it.
    error[0] = '\0';
  }
  ~Transfer() {
    if (easy) curl.easy_cleanup(easy);
  }

  shell::Status set_up(std::chrono::seconds stall_time) {
    easy = curl.easy_init();
    if (!easy) return shell::Error("failed to start an HTTP transfer");
    for (const auto& header : request.headers) {
      // "Name;" is the library's form for a header with an empty value ("Name:" would
      // remove the header).
      const std::string line =
          header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      if (!headers.append(line)) return shell::Error("out of memory");
    }
    // Without these the library would add the Accept header only; removing nothing else.
    curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    // NOSIGNAL keeps the library from using signals for timeouts, which it would otherwise do on
    // this non-main thread.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed, so a sink sees a 3xx head and may start the next request itself.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_AUTOREFERER, 0L);
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    // A speed under 1 byte per second for stall_time seconds aborts the transfer; with the default
    // 60, a minute of receiving nothing ends it with the library's error.
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall_time.count()));
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    // The callbacks get this Transfer as user data, so its address must stay fixed while the
    // handle runs; Engine keeps it behind a unique_ptr.
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_data);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
    return shell::ok();
  }

  // What the sink hears at the end.
  shell::Status outcome(CURLcode result) const {
    // A sink that declined asked for the end, so the aborted write the library then reports is not
    // an error.
    if (declined) return shell::ok();
    if (result == CURLE_OK) {
      if (head_seen) return shell::ok();
      return shell::Error("connection closed before the response head", shell::ErrorKind::Io);
    }
    std::string text = curl.easy_strerror(result);
    if (error[0] != '\0') text += std::string(": ") + error;
    return shell::Error(text, shell::ErrorKind::Io);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    const size_t length = size * count;
    if (self->head_seen) return length;  // trailers
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      self->received.clear();  // a new head (after an interim 1xx response)
      return length;
    }
    // A blank line ends a head; a code from 1 to 199 is interim and waits for the next head, while
    // 0 or 200 and above is the final head, passed to the sink once.
    if (trim_ows(line).empty()) {
      long code = 0;
      self->curl.easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
      if (code < 200 && code != 0) return length;
      self->head_seen = true;
      if (self->sink->on_head(static_cast<int>(code), self->received)) return length;
      self->declined = true;
      return 0;  // ends the transfer with its body unread
    }
    // Lines without a colon are dropped; names and values are trimmed, e.g. "Content-Type:
    // text/html\r\n" gives "Content-Type" and "text/html".
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      self->received.push_back({std::string(trim_ows(line.substr(0, colon))),
                                std::string(trim_ows(line.substr(colon + 1)))});
    }
    return length;
  }

  static size_t on_data(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    const size_t length = size * count;
    // Returning less than length makes the library abort with a write error, which outcome turns
    // back into ok through declined.
    if (self->sink->on_body(std::string_view(data, length))) return length;
    self->declined = true;
    return 0;
  }

  const shell::CurlLibrary& curl;
  HttpRequest request;
  std::shared_ptr<TransferSink> sink;
  CURL* easy = nullptr;
  CurlSlist headers;
  char error[CURL_ERROR_SIZE];
  // received holds the current head's headers; head_seen marks the final head so later lines count
  // as trailers; declined records that the sink stopped the transfer.
  std::vector<HttpHeader> received;
  bool head_seen = false;
  bool declined = false;
};

// A request handed over from another thread, made into a transfer on the client's thread.
struct Handover {
  HttpRequest request;
  std::shared_ptr<TransferSink> sink;
};

}  // namespace

// A linear search; a repeated header yields only its first value.
std::optional<std::string> find_header(const std::vector<HttpHeader>& headers,
                                       std::string_view name) {
  for (const auto& header : headers)
    if (equal_ignoring_case(header.name, name)) return header.value;
  return std::nullopt;
}

struct HttpClient::Engine {
  explicit Engine(Options chosen) : options(chosen) {}

  // stopping is set and multi read under the lock, then both the poll and the no-library wait are
  // woken so run returns; only after the join are running transfers and the multi handle released,
  // since they belong to the client's thread.
  ~Engine() {
    CURLM* started = nullptr;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      started = multi;
    }
    if (started) curl->multi_wakeup(started);
    unavailable_wake.notify_all();
    if (thread.joinable()) thread.join();
    // Transfers still running here are dropped without any on_end call.
    for (auto& [easy, transfer] : running) curl->multi_remove_handle(multi, easy);
    running.clear();
    if (multi) curl->multi_cleanup(multi);
  }

  // The client's thread. The library is loaded here, on first use, so that neither start-up
  // nor the thread that starts a download waits for it.
  void run() {
    // Each loop takes the whole queue under the lock, adds transfers outside it, drives them and
    // reads every completion before polling, so a hand-over during perform is seen after the next
    // wake.
    auto ready = start_library();
    if (!ready) return fail_until_stopped(ready.error());
    for (;;) {
      std::vector<Handover> added;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        added.swap(incoming);
      }
      for (auto& handover : added) add(std::move(handover));
      int active = 0;
      curl->multi_perform(multi, &active);
      int queued = 0;
      while (CURLMsg* message = curl->multi_info_read(multi, &queued)) {
        // Only DONE messages end a transfer; finish ignores a handle it does not know.
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      }
      curl->multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
  }

  shell::Status start_library() {
    const auto& library = shell::curl_library();
    if (!library) return shell::Error("HTTP transfers are unavailable: " + library.error().text);
    curl = &*library;
    // The function-local static runs global_init once per process, and every later engine reuses
    // that result, so a failed init fails every client.
    static const CURLcode init = curl->global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) return shell::Error(curl->easy_strerror(init));
    CURLM* created = curl->multi_init();
    if (!created) return shell::Error("failed to create the transfer set");
    std::lock_guard lock(mutex);
    multi = created;  // from now on a hand-over wakes the library's poll
    return shell::ok();
  }

  // Without the library every request ends with the reason, still on this thread.
  void fail_until_stopped(const shell::Error& reason) {
    // The lock is released while on_end runs, so a sink may call start again without deadlock; its
    // hand-over is answered on the next round.
    std::unique_lock lock(mutex);
    for (;;) {
      unavailable_wake.wait(lock, [this] { return stopping || !incoming.empty(); });
      if (stopping) return;
      std::vector<Handover> added;
      added.swap(incoming);
      lock.unlock();
      for (auto& handover : added) handover.sink->on_end(reason);
      lock.lock();
    }
  }

  void add(Handover handover) {
    auto transfer =
        std::make_unique<Transfer>(*curl, std::move(handover.request), std::move(handover.sink));
    // A set-up failure or a refused add is told through on_end at once, and the transfer is
    // destroyed without entering running.
    if (auto ready = transfer->set_up(options.stall_time); !ready)
      return transfer->sink->on_end(ready.error());
    CURL* easy = transfer->easy;
    if (curl->multi_add_handle(multi, easy) != CURLM_OK) {
      transfer->sink->on_end(shell::Error("failed to start an HTTP transfer"));
      return;
    }
    running.emplace(easy, std::move(transfer));
  }

  void finish(CURL* easy, CURLcode result) {
    auto found = running.find(easy);
    if (found == running.end()) return;
    // The transfer leaves the map and its handle leaves the multi before on_end, so the handle is
    // no longer driven when the sink hears the end; the easy handle is cleaned up when transfer
    // goes out of scope.
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    running.erase(found);
    curl->multi_remove_handle(multi, easy);
    // The sink may start the next request (a redirect) from here.
    transfer->sink->on_end(transfer->outcome(result));
  }

  Options options;
  const shell::CurlLibrary* curl = nullptr;  // set by the client's thread before multi
  CURLM* multi = nullptr;                    // written under mutex, once
  std::thread thread;
  std::mutex mutex;                          // guards incoming, stopping and multi
  std::condition_variable unavailable_wake;  // without the library: a hand-over or the end
  std::vector<Handover> incoming;
  bool stopping = false;
  std::map<CURL*, std::unique_ptr<Transfer>> running;  // the client's thread only
};

HttpClient::HttpClient(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
HttpClient::~HttpClient() = default;

// The thread gets a raw Engine pointer, which stays valid because the Engine's destructor joins
// the thread first; build returns no error itself, and library failures reach each transfer's
// on_end.
shell::Result<std::shared_ptr<HttpClient>> HttpClient::build(Options options) {
  auto engine = std::make_unique<Engine>(options);
  Engine* running = engine.get();
  engine->thread = std::thread([running] { running->run(); });
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(engine)));
}

void HttpClient::start(const HttpRequest& request, std::shared_ptr<TransferSink> sink) {
  // The transfer is made and set up on the client's thread, where a failure is told like
  // every other end.
  CURLM* started = nullptr;
  {
    std::lock_guard lock(engine_->mutex);
    engine_->incoming.push_back({request, std::move(sink)});
    started = engine_->multi;
  }
  if (started)
    engine_->curl->multi_wakeup(started);
  else
    engine_->unavailable_wake.notify_one();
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
  // A linear scan of the table; a code not listed, e.g. 299, gives none.
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return phrase;
  return std::nullopt;
}

}  // namespace orlo
