// Shared fixtures for the window and start-up tests: a configuration like the embedded one, a
// fake application with its context, a private home folder and captured log lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/state.hpp"
#include "context/permissions.hpp"
#include "lib/config.hpp"
#include "shell/fake/fake_backend.hpp"

namespace orlo::testing {

inline WindowConfig web_window() {
  WindowConfig w;
  w.url = "https://site.example/app";
  w.url_type = "web";
  w.width = 1200;
  w.height = 800;
  w.min_width = 380;
  w.min_height = 600;
  w.resizable = true;
  w.restore_last_url = true;
  return w;
}

inline OrloConfig app_config() {
  OrloConfig c;
  c.windows.push_back(web_window());
  c.user_agent.windows = "UA-windows";
  c.user_agent.linux = "UA-linux";
  return c;
}

inline ShellConfig shell_config() {
  ShellConfig s;
  s.product_name = "Halvek";
  s.identifier = "com.halvek.desktop";
  s.version = "0.1.0";
  return s;
}

inline shell::Image icon_image(uint8_t shade = 7) {
  return shell::Image{1, 1, {shade, shade, shade, 255}};
}

inline shell::Context app_context() {
  shell::Context context;
  context.config.product_name = "Halvek";
  context.config.identifier = "com.halvek.desktop";
  context.config.version = "0.1.0";
  context.default_window_icon = icon_image();
  // The program's real grants, so that set-up can re-issue them for the configured origins.
  context.authority = make_command_authority();
  return context;
}

// Points HOME and the XDG folders at a fresh temporary folder for the test's life.
class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/orlo-home-XXXXXX";
    root_ = ::mkdtemp(pattern);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  ~TempHome() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path config_home() const { return root_ / "config"; }
  // Where the program keeps its own files (named by the identifier).
  std::filesystem::path app_data() const { return config_home() / "com.halvek.desktop"; }
  std::filesystem::path last_url_file() const { return app_data() / "last-url.txt"; }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Log lines written to standard error while it lives.
class LogCapture {
 public:
  LogCapture() { ::testing::internal::CaptureStderr(); }
  ~LogCapture() {
    if (!taken_) (void)::testing::internal::GetCapturedStderr();
  }
  std::string take() {
    taken_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

inline MainWindowShown new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Stores the shared state set-up would store, with the given configurations.
inline std::shared_ptr<MultiWindowState> store_multi_window_state(shell::App& app,
                                                                  const OrloConfig& config,
                                                                  const ShellConfig& shell) {
  auto state = std::make_shared<MultiWindowState>();
  state->app_config = config;
  state->shell_config = shell;
  app.manage(state);
  return state;
}

}  // namespace orlo::testing
