// The labels of the program's windows. The command gate grants the same labels ("orlo" and
// "orlo-*" in the capability document).
#pragma once

namespace orlo {

// The main window, made from the first window configuration.
inline constexpr const char* kMainWindowLabel = "orlo";
// Every other application window starts so: further windows "orlo-N" and pop-ups.
inline constexpr const char* kWindowLabelPrefix = "orlo-";
// Pop-ups made for a page's request for a new window: "orlo-popup-N".
inline constexpr const char* kPopupLabelPrefix = "orlo-popup-";

}  // namespace orlo
