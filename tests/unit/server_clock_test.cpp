#include "shell/server_clock.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orlo::shell {
namespace {

using std::chrono::milliseconds;

struct Event {
  uint32_t stamp;  // the server's milliseconds
  int handled;     // ms after t0, when the loop got to the event
  int placed;      // ms after t0, when it happened on the program's clock
};

struct Case {
  const char* what;
  std::vector<Event> events;
};

TEST(ServerClock, PlacesEventsByTheServersStampsNotByWhenTheyWereHandled) {
  const Instant t0{std::chrono::hours(1000)};
  const Case cases[] = {
      {"handled at once", {{1000, 0, 0}, {1050, 50, 50}, {1400, 400, 400}}},
      {"two presses 50 ms apart, the second handled 900 ms late",
       {{1000, 0, 0}, {1050, 900, 50}, {1100, 901, 100}}},
      {"a loop held up before the first: later prompt events correct the offset",
       {{1000, 500, 500}, {1400, 600, 600}, {1450, 650, 650}, {1500, 1200, 700}}},
      {"the server's clock wraps", {{0xFFFFFFF0u, 0, 0}, {0x10u, 900, 32}, {0x30u, 901, 64}}},
      {"a stamp ahead of the loop is placed when handled", {{1000, 0, 0}, {2000, 300, 300}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerClock clock;
    for (const auto& e : c.events)
      EXPECT_EQ(clock.place(e.stamp, t0 + milliseconds(e.handled)), t0 + milliseconds(e.placed))
          << "stamp " << e.stamp;
  }
}

}  // namespace
}  // namespace orlo::shell
