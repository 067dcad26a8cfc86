// Notification icons given as web addresses. The desktop's notification daemon loads icons from
// files and icon themes only, so the program fetches such an icon itself, with the page's
// cookies, and hands its pixels over. Size and time are bounded: an icon never holds a
// notification back for long.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo {

// Larger responses are not icons worth showing; the fetch stops there.
inline constexpr size_t kMaxNotificationIconBytes = 1 << 20;
// The fetch's own time limit, connection included.
inline constexpr std::chrono::milliseconds kNotificationIconFetchTimeout{4000};
// How long a notification waits for its icon (cookie lookup and fetch) before it is shown
// without one.
inline constexpr std::chrono::milliseconds kNotificationIconWait{5000};
// The icon is scaled down to fit this many pixels on its longer side.
inline constexpr uint32_t kNotificationIconEdge = 256;

// An http: or https: address, which only the program can fetch.
bool is_web_icon(std::string_view icon);

// Fetches the bytes at `url` with the Cookie header value, if any, following no redirects.
// Fails on a status other than 2xx, a body over the size limit, or the time limit. Blocks the
// calling thread; never call it on the UI thread.
shell::Result<std::string> fetch_icon_bytes(const std::string& url,
                                            const std::optional<std::string>& cookie_header);

}  // namespace orlo
