#include "shell/server_clock.hpp"

#include <algorithm>
#include <chrono>

namespace orlo::shell {

Instant ServerClock::place(uint32_t server_ms, Instant handled) {
  // Successive stamps are less than 2^31 ms apart: their difference carries over the wrap.
  if (start_) server_ms_ += static_cast<int32_t>(server_ms - last_stamp_);
  last_stamp_ = server_ms;
  const auto since_start = std::chrono::milliseconds(server_ms_);
  start_ = start_ ? std::min(*start_, handled - since_start) : handled - since_start;
  return *start_ + since_start;
}

}  // namespace orlo::shell
