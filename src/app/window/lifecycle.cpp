#include "app/window/lifecycle.hpp"

namespace orlo {
// Placeholder bodies; the window lifecycle replaces them.
void handle_page_load(const PageLoadCaptures&, shell::App&, const shell::WindowHandle&,
                      const shell::PageLoadEvent&) {}
void handle_window_event(const WindowEventCaptures&, shell::App&, const shell::WindowHandle&,
                         const shell::WindowEvent&) {}
void handle_run_event(bool, shell::App&, const shell::RunEvent&) {}
}  // namespace orlo
