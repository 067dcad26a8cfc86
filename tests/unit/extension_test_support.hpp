// Fixtures for the extension tests: an extensions folder with extension folders written on
// demand, and a fresh fake application whose main window runs the extension step.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/window/builder.hpp"
#include "extensions/extension_state.hpp"
#include "extensions/page_window.hpp"
#include "window_test_support.hpp"

namespace orlo::testing {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ExtensionTest : public ::testing::Test {
 protected:
  // An extension folder with its manifest and further files (relative path to content).
  std::filesystem::path add_extension(const std::string& folder, const std::string& manifest,
                                      const std::map<std::string, std::string>& files = {}) {
    const auto root = extensions_dir / folder;
    write_text(root / "manifest.json", manifest);
    for (const auto& [name, content] : files) write_text(root / name, content);
    return root;
  }
  // One with a settings page, and carried settings when `settings_id` is given.
  std::filesystem::path add_settings_extension(const std::string& folder,
                                               std::optional<std::string> settings_id) {
    std::map<std::string, std::string> files{{"orlo-settings.html", "<html></html>"}};
    if (settings_id) files["orlo-settings.json"] = "{\"id\": \"" + *settings_id + "\"}";
    return add_extension(folder, "{\"name\": \"" + folder + "\"}", files);
  }

  TempHome home;
  std::filesystem::path extensions_dir = home.root() / "extensions";
  // Where set-up puts the notes folder: under the local application data.
  std::filesystem::path notes_dir =
      home.root() / "data" / "com.halvek.desktop" / "extension-settings";
};

// A fake application whose configuration names the extensions folder, and its main window.
class ExtensionAppTest : public ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    config.extensions_dir = extensions_dir.string();
    std::filesystem::create_directories(extensions_dir);
  }
  // Prepares the feature as set-up does, stores the shared state and builds "orlo"; its
  // extension step is queued on the UI thread.
  std::shared_ptr<shell::fake::FakeWindow> build_main() {
    prepare();
    store_multi_window_state(app, config, shell_config());
    auto built = open_configured_window(app, config, shell_config(), "orlo");
    EXPECT_TRUE(built.ok());
    return backend.window("orlo");
  }
  // Set-up's step for the feature, once.
  void prepare() {
    if (!extension_state(app)) prepare_extensions(app, config);
  }
  ExtensionState& state() {
    prepare();
    return *extension_state(app);
  }
  shell::fake::FakeNativeWebView& native() { return backend.window("orlo")->native; }

  OrloConfig config = app_config();
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
  shell::fake::FakeBackend& backend = *fake.backend;
  shell::App& app = *fake.app;
};

}  // namespace orlo::testing
