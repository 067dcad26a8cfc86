// Further application windows "orlo-N", opened from the tray or by a second start. Each is
// built on a plain thread of its own and revealed by its first page load or after 3 seconds.
#pragma once

#include <functional>

#include "shell/app.hpp"

namespace orlo {

// Returns at once; the window is built on its own thread.
void spawn_new_app_window(shell::App& app);

// The thread body: takes the next number, builds the window hidden and schedules its reveal.
// A window that cannot be built leaves no trace.
void open_new_app_window(const shell::AppHandle& app);

// How the building thread is started: a detached std::thread. Tests put a starter of their own
// here to run the body where they can wait for it; an empty function restores the default.
using ThreadStarter = std::function<void(std::function<void()>)>;
void set_window_thread_starter(ThreadStarter starter);

}  // namespace orlo
