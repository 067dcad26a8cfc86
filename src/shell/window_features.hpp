// The size and position a page asks for in the features text of window.open
// ("width=480,height=360,left=10"), read the way browsers tokenise it.
#pragma once

#include <string_view>

#include "shell/types.hpp"

namespace orlo::shell {

// A size when a positive width or height is given (a missing one is 0: the window's own), a
// position when left or top is given, and `popup` when the "popup" feature is on (read as a
// boolean feature: no value, "yes", "true" or a non-zero integer). Unknown or malformed features
// are passed over.
PopupFeatures parse_window_features(std::string_view text);

// A monitor's work area, in the same units as the features.
struct ScreenArea {
  Position origin;
  Size size;
};

// The smallest side a page may ask a pop-up for, as browsers keep it.
inline constexpr double kMinPopupSide = 100;

// The features with the size kept between kMinPopupSide and the area's size, and the position
// such that the window lies inside the area, so that no request reaches the window system as
// something it cannot take (or as a number past the range of an int).
PopupFeatures clamp_to_area(PopupFeatures features, const ScreenArea& area);

}  // namespace orlo::shell
