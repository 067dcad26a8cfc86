#include "shell/zoom_steps.hpp"

#include <gtest/gtest.h>

namespace orlo::shell {
namespace {

TEST(ZoomSteps, TenPointsAStepBetween30And200Percent) {
  struct Case {
    double from;
    ZoomStep step;
    double to;
  };
  const Case cases[] = {
      {1.0, ZoomStep::In, 1.1},
      {1.95, ZoomStep::In, 2.0},
      {2.0, ZoomStep::In, 2.0},
      {1.0, ZoomStep::Out, 0.9},
      {0.35, ZoomStep::Out, 0.3},
      {0.3, ZoomStep::Out, 0.3},
      {1.5, ZoomStep::Reset, 1.0},
      {0.3, ZoomStep::Reset, 1.0},
      // A level set elsewhere steps from its whole percent, and lands within the limits.
      {1.234, ZoomStep::In, 1.33},
      {5.0, ZoomStep::Out, 2.0},
      {0.1, ZoomStep::In, 0.3},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(next_zoom_factor(c.from, c.step), c.to)
        << c.from << " step " << static_cast<int>(c.step);
}

}  // namespace
}  // namespace orlo::shell
