// The zoom steps of the keys and the wheel where the window zooms a document itself (no page
// scripts there to keep a level): 10 percentage points a step, from 30 up to 200 percent.
#pragma once

#include <algorithm>
#include <cmath>

namespace orlo::shell {

enum class ZoomStep { In, Out, Reset };

// The zoom factor after one step from `factor` (1.0 is 100 percent), within the limits.
inline double next_zoom_factor(double factor, ZoomStep step) {
  // Whole percents, so that steps from a level set elsewhere (say 1.234) stay on the grid.
  const double percent = std::round(factor * 100.0);
  double next = 100.0;
  if (step == ZoomStep::In) next = percent + 10.0;
  if (step == ZoomStep::Out) next = percent - 10.0;
  return std::clamp(next, 30.0, 200.0) / 100.0;
}

}  // namespace orlo::shell
