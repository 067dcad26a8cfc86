/*
 * Reacts to the shell's page-load, window and run events for the program's windows. It shows the
 * main window the first time, reveals further windows, hides instead of closing, saves the last
 * address and window geometry, and quits. main_window_shown is the shared once-flag: a finished
 * page load, the 3-second fallback and a hide on close all use it, and once it is set,
 * show_main_window_once does nothing.
 */
#include "app/window/lifecycle.hpp"

#include <chrono>

#include "app/downloads/downloads.hpp"
#include "app/navigation/start_url.hpp"
#include "app/window/labels.hpp"
#include "app/window/last_url.hpp"
#include "app/window/window_icon.hpp"
#include "app/window/window_ops.hpp"
#include "shell/leave_pages.hpp"

namespace orlo {

void show_main_window_once(shell::App& app, const shell::WindowHandle& window,
                           const MainWindowShown& main_window_shown) {
  // exchange returns the old value, so only the first caller from any thread gets past here.
  if (main_window_shown->exchange(true)) return;
  // The icon is applied again after showing, in the same task.
  app.spawn_task([app = app.handle(), window] {
    (void)window->show();
    reapply_window_icon(*app, window);
  });
}

void first_show_fallback(shell::App& app, const shell::WindowHandle& window,
                         const MainWindowShown& main_window_shown) {
  app.spawn_task_after(std::chrono::seconds(3), [app = app.handle(), window, main_window_shown] {
    show_main_window_once(*app, window, main_window_shown);
  });
}

void handle_page_load(const PageLoadCaptures& captures, shell::App& app,
                      const shell::WindowHandle& window, const shell::PageLoadEvent& event) {
  // Only finished loads count, and about: pages such as about:blank are ignored so that a blank
  // first page does not reveal a window.
  if (event.kind != shell::PageLoadKind::Finished) return;
  if (url_scheme_of(event.url) == "about") return;
  const std::string& label = window->label();
  if (label == kMainWindowLabel) {
    // A main window started hidden is never shown by its page loads.
    if (captures.start_hidden) return;
    if (auto main = app.find_window(kMainWindowLabel))
      show_main_window_once(app, main, captures.main_window_shown);
  } else if (label.starts_with(kWindowLabelPrefix)) {
    if (auto found = app.find_window(label)) reveal_window(app, found);
  }
}

namespace {

bool is_last_window(const shell::App& app, const shell::WindowHandle& window) {
  const auto windows = app.list_windows();
  return windows.size() == 1 && windows.front() == window;
}

}  // namespace

void handle_window_event(const WindowEventCaptures& captures, shell::App& app,
                         const shell::WindowHandle& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  if (window->label() == kMainWindowLabel) {
    if (captures.last_address) save_last_url(app, captures.site);
    if (captures.hide_on_close) {
      // Setting the flag keeps any later first show from reopening a window that was hidden on
      // close.
      captures.main_window_shown->store(true);
      app.spawn_task([window] {
        (void)window->minimize();
        (void)window->hide();
      });
      event.prevent_close();
      return;
    }
  }
  // The program ends with its last window (the shell exits once the window is gone): that is
  // quitting, while the window is still there to have its geometry saved.
  if (is_last_window(app, window)) return quit_program(app, captures.fullscreen);
  // Any other window takes its geometry with it now: the program's end no longer sees it.
  (void)app.save_window_geometry(window, quit_geometry_flags(captures.fullscreen));
}

void handle_run_event(bool last_address, const SiteRule& site, shell::App& app,
                      const shell::RunEvent& event) {
  if (event.kind != shell::RunEventKind::Exit) return;
  if (last_address) save_last_url(app, site);
  // Every way out ends here; an unfinished download leaves nothing behind.
  end_downloads(app);
}

uint32_t quit_geometry_flags(bool fullscreen) {
  namespace flags = shell::geometry_flags;
  // Size, position, maximised state, visibility and decorations are always saved; fullscreen is
  // saved only when the caller asks for it.
  uint32_t chosen =
      flags::kSize | flags::kPosition | flags::kMaximized | flags::kVisible | flags::kDecorations;
  if (fullscreen) chosen |= flags::kFullscreen;
  return chosen;
}

void quit_program(shell::App& app, bool fullscreen) {
  // end_program runs as the continuation given to leave_pages_then, through a handle to the
  // application.
  shell::leave_pages_then(app, [app = app.handle(), fullscreen] { end_program(*app, fullscreen); });
}

void end_program(shell::App& app, bool fullscreen) {
  (void)app.save_window_geometry(quit_geometry_flags(fullscreen));
  app.exit(0);
}

}  // namespace orlo
