/*
 * Fetches a notification icon over HTTP into memory with libcurl, loaded through the shell.
 * fetch_icon_bytes sets up one easy handle with an optional Cookie header, lets on_body collect
 * the body into a Body up to the byte limit, and turns a size breach, a transfer error or a
 * non-2xx status into an error result. The handle and header list sit in unique_ptrs with the
 * library's own cleanup functions, so every return frees them.
 */
#include "app/notification/notification_icon.hpp"

#include <memory>

#include "shell/curl_library.hpp"
#include "shell/url/url.hpp"

namespace orlo {

namespace {

struct Body {
  std::string bytes;
  bool too_large = false;
};

// libcurl's write callback: returning anything other than length makes the library stop with a
// write error, which is how the size limit aborts the transfer. A body of exactly 1048576 bytes
// passes; one more byte fails.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t length = size * count;
  if (body->bytes.size() + length > kMaxNotificationIconBytes) {
    body->too_large = true;
    return 0;  // the library ends the transfer
  }
  body->bytes.append(data, length);
  return length;
}

}  // namespace

// Anything that does not parse, or has another scheme, is not a web icon.
bool is_web_icon(std::string_view icon) {
  auto url = shell::Url::parse(icon);
  return url && (url->scheme() == "http" || url->scheme() == "https");
}

shell::Result<std::string> fetch_icon_bytes(const std::string& url,
                                            const std::optional<std::string>& cookie_header) {
  const auto& library = shell::curl_library();
  // The library is loaded at run time; when it cannot be, its error is passed on and no fetch
  // happens.
  if (!library) return library.error();
  const shell::CurlLibrary& curl = *library;
  std::unique_ptr<CURL, decltype(curl.easy_cleanup)> easy(curl.easy_init(), curl.easy_cleanup);
  if (!easy) return shell::Error("failed to start an HTTP transfer");
  std::unique_ptr<curl_slist, decltype(curl.slist_free_all)> headers(nullptr, curl.slist_free_all);
  if (cookie_header) {
    curl_slist* list = curl.slist_append(nullptr, ("Cookie: " + *cookie_header).c_str());
    if (!list) return shell::Error("out of memory");
    headers.reset(list);
  }
  Body body;
  char error[CURL_ERROR_SIZE] = "";
  CURL* handle = easy.get();
  curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a 3xx answer fails the status check below.
  curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // NOSIGNAL keeps libcurl from using signals for its timeouts, as it must when run on a worker
  // thread.
  curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(kNotificationIconFetchTimeout.count()));
  // The announced size is checked as well, so a response declaring a length above the limit is
  // refused before its body arrives.
  curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxNotificationIconBytes));
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl.easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl.easy_perform(handle);
  // too_large is checked first because the callback's abort surfaces as a write error code, which
  // would otherwise give a less useful message.
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return shell::Error("the icon is larger than " + std::to_string(kMaxNotificationIconBytes) +
                        " bytes");
  if (code != CURLE_OK)
    return shell::Error(error[0] != '\0' ? std::string(error) : curl.easy_strerror(code));
  long status = 0;
  curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    return shell::Error("the icon request answered HTTP " + std::to_string(status));
  return std::move(body.bytes);
}

}  // namespace orlo
