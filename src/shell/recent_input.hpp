// The last real input event (a key or button press from the windowing system) that a window's
// web view received. A page may open a window only within a while of it, as browsers allow
// pop-ups for some seconds after the user's last click or key press; a window that opens uses it
// up, so one click opens one window.
#pragma once

#include <chrono>
#include <optional>

#include "shell/types.hpp"

namespace orlo::shell {

class RecentInput {
 public:
  static constexpr std::chrono::seconds kPopupAllowance{5};

  void note(Clock::time_point at) { last_ = at; }

  // Whether an input event came within kPopupAllowance before `now`.
  bool allows_popup(Clock::time_point now) const {
    return last_ && now >= *last_ && now - *last_ <= kPopupAllowance;
  }

  // A window opened: the input event that allowed it allows no other.
  void use_up() { last_.reset(); }

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace orlo::shell
