#include "app/notification/notification_icon.hpp"

#include <curl/curl.h>

#include <memory>

#include "shell/url/url.hpp"

namespace orlo {

namespace {

struct Body {
  std::string bytes;
  bool too_large = false;
};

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

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool is_web_icon(std::string_view icon) {
  auto url = shell::Url::parse(icon);
  return url && (url->scheme() == "http" || url->scheme() == "https");
}

shell::Result<std::string> fetch_icon_bytes(const std::string& url,
                                            const std::optional<std::string>& cookie_header) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return shell::Error("failed to start an HTTP transfer");
  std::unique_ptr<curl_slist, CurlSlistDeleter> headers;
  if (cookie_header) {
    curl_slist* list = curl_slist_append(nullptr, ("Cookie: " + *cookie_header).c_str());
    if (!list) return shell::Error("out of memory");
    headers.reset(list);
  }
  Body body;
  char error[CURL_ERROR_SIZE] = "";
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(kNotificationIconFetchTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxNotificationIconBytes));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(handle);
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return shell::Error("the icon is larger than " + std::to_string(kMaxNotificationIconBytes) +
                        " bytes");
  if (code != CURLE_OK)
    return shell::Error(error[0] != '\0' ? std::string(error) : curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    return shell::Error("the icon request answered HTTP " + std::to_string(status));
  return std::move(body.bytes);
}

}  // namespace orlo
