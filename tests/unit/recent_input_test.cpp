/*
 * Tests RecentInput, which allows one popup within five seconds after the last noted input. The
 * window includes 5000 ms exactly and refuses times before the input. use_up ends the allowance,
 * and a later note starts a new one.
 */
#include "shell/recent_input.hpp"

#include <gtest/gtest.h>

namespace orlo::shell {
namespace {

using std::chrono::milliseconds;

TEST(RecentInput, AllowsAPopUpForFiveSecondsAfterTheLastInputUntilOneOpens) {
  // t0 lies one hour after the clock's epoch, so t0 minus 1 ms is still a valid time point.
  const Clock::time_point t0{std::chrono::hours(1)};
  RecentInput input;
  EXPECT_FALSE(input.allows_popup(t0)) << "no input yet";

  input.note(t0);
  EXPECT_TRUE(input.allows_popup(t0));
  EXPECT_TRUE(input.allows_popup(t0 + milliseconds(4999)));
  EXPECT_TRUE(input.allows_popup(t0 + milliseconds(5000)));
  EXPECT_FALSE(input.allows_popup(t0 + milliseconds(5001)));
  EXPECT_FALSE(input.allows_popup(t0 - milliseconds(1))) << "a time before the input";

  input.use_up();
  EXPECT_FALSE(input.allows_popup(t0 + milliseconds(10)));

  input.note(t0 + milliseconds(7000));
  EXPECT_TRUE(input.allows_popup(t0 + milliseconds(11000))) << "a later input counts anew";
}

}  // namespace
}  // namespace orlo::shell
