// When windows become visible, what closing them does, and the exit run event.
#pragma once

#include "app/navigation/internal_address.hpp"
#include "app/state.hpp"
#include "shell/app.hpp"

namespace orlo {

struct PageLoadCaptures {
  MainWindowShown main_window_shown;
  bool start_hidden = false;
  bool fullscreen = false;
};
void handle_page_load(const PageLoadCaptures& captures, shell::App& app,
                      const shell::WindowHandle& window, const shell::PageLoadEvent& event);

struct WindowEventCaptures {
  MainWindowShown main_window_shown;
  bool last_address = false;  // restores_last_url of the first window
  SiteRule site;              // whose pages the last address may be
  bool hide_on_close = false;
  bool fullscreen = false;  // fullscreen of the first window
};
void handle_window_event(const WindowEventCaptures& captures, shell::App& app,
                         const shell::WindowHandle& window, const shell::WindowEvent& event);

void handle_run_event(bool last_address, const SiteRule& site, shell::App& app,
                      const shell::RunEvent& event);

// The geometry aspects saved when the program ends: size, position, maximised state,
// visibility and decorations, and the full-screen state when the first window is full screen.
uint32_t quit_geometry_flags(bool fullscreen);

// Quitting as the user asks for it (the tray, Ctrl+Q and a page's quit_app, closing the last
// window): each page first has its say (unsaved work), then the program ends as `end_program`.
// A page where the user chose to stay keeps the program running.
void quit_program(shell::App& app, bool fullscreen);
// Ending without asking the pages (the desktop's end signals: the session is ending): the
// windows' geometry is saved and the program exits with 0 after its exit run events.
void end_program(shell::App& app, bool fullscreen);

// Shows the main window the first time only: the flag is swapped, so the page-load hook and
// the fallback never both show it.
void show_main_window_once(shell::App& app, const shell::WindowHandle& window,
                           const MainWindowShown& main_window_shown);

// Shows the main window 3 seconds from now unless it has been shown (or hidden by the user)
// by then.
void first_show_fallback(shell::App& app, const shell::WindowHandle& window,
                         const MainWindowShown& main_window_shown);

}  // namespace orlo
