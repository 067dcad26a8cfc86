// The size and position a page asks for in the features text of window.open
// ("width=480,height=360,left=10"), read the way browsers tokenise it.
#pragma once

#include <string_view>

#include "shell/types.hpp"

namespace orlo::shell {

// A size when a positive width or height is given (a missing one is 0: the window's own), a
// position when left or top is given. Unknown or malformed features are passed over.
PopupFeatures parse_window_features(std::string_view text);

}  // namespace orlo::shell
