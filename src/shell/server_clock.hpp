// Input events placed on the program's clock by the time the display server stamped them with
// (milliseconds on the server's own clock, wrapping at 2^32), not by when the event loop got to
// them: a busy loop can handle two key presses 50 ms apart half a second apart.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/types.hpp"

namespace orlo::shell {

class ServerClock {
 public:
  // When the event stamped `server_ms`, handled at `handled`, happened. An event is never
  // handled before it happens, so the smallest gap between handling and stamp seen so far is
  // the best guess of the two clocks' offset. The result is never later than `handled`, events
  // keep their order, and after one handled at once they keep the server's distances.
  Instant place(uint32_t server_ms, Instant handled);

 private:
  uint32_t last_stamp_ = 0;
  int64_t server_ms_ = 0;         // the server's time since the first stamp, unwrapped
  std::optional<Instant> start_;  // the first stamp's time on the program's clock
};

}  // namespace orlo::shell
