// Shared state of the running program, stored in the shell's state by type.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/config.hpp"

namespace orlo {

// Once-set flag that ends the automatic first show of the main window.
using MainWindowShown = std::shared_ptr<std::atomic<bool>>;

// The path of the last file `download_file` saved.
struct LastDownload {
  std::mutex lock;
  std::optional<std::string> path;
};

// Copies of both configurations and the one counter that numbers further windows and pop-ups.
struct MultiWindowState {
  ShellConfig shell_config;
  OrloConfig app_config;
  std::atomic<uint32_t> window_counter{0};

  // Takes the next number: the first is 1.
  uint32_t next_window_number() { return window_counter.fetch_add(1) + 1; }
};

}  // namespace orlo
