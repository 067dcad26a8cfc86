#include "extensions/extension_state.hpp"

#include <filesystem>

#include "extensions/settings_pages.hpp"
#include "shell/paths.hpp"

namespace orlo {

namespace {

struct State {
  std::mutex ids_lock;
  ExtensionIdMap ids;
  std::atomic<bool> ready{false};
  std::mutex pending_lock;
  std::optional<std::string> pending;
  std::mutex cells_lock;
  std::optional<std::string> notes_dir;
  bool app_set = false;
  // Weak, so the cell never keeps an application alive after it has ended.
  std::weak_ptr<shell::App> app;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void record_extension_id(const std::string& folder, const std::string& id) {
  std::lock_guard lock(state().ids_lock);
  state().ids[folder] = id;
}

ExtensionIdMap extension_ids_copy() {
  std::lock_guard lock(state().ids_lock);
  return state().ids;
}

std::optional<std::string> extension_id_of(const std::string& folder) {
  std::lock_guard lock(state().ids_lock);
  auto it = state().ids.find(folder);
  if (it == state().ids.end()) return std::nullopt;
  return it->second;
}

bool extensions_ready() { return state().ready.load(); }

bool mark_extensions_ready() { return !state().ready.exchange(true); }

void replace_pending_settings_request(const std::string& folder) {
  std::lock_guard lock(state().pending_lock);
  state().pending = folder;
}

void offer_pending_settings_request(const std::string& folder) {
  std::lock_guard lock(state().pending_lock);
  if (!state().pending) state().pending = folder;
}

std::optional<std::string> take_pending_settings_request() {
  std::lock_guard lock(state().pending_lock);
  auto value = std::move(state().pending);
  state().pending.reset();
  return value;
}

void set_settings_notes_dir(const std::string& folder) {
  std::lock_guard lock(state().cells_lock);
  if (!state().notes_dir) state().notes_dir = folder;
}

std::optional<std::string> settings_notes_dir() {
  std::lock_guard lock(state().cells_lock);
  return state().notes_dir;
}

void set_settings_app_handle(const shell::AppHandle& app) {
  std::lock_guard lock(state().cells_lock);
  if (state().app_set) return;
  state().app_set = true;
  state().app = app;
}

shell::AppHandle settings_app_handle() {
  std::lock_guard lock(state().cells_lock);
  return state().app.lock();
}

void prepare_extension_cells(shell::App& app) {
  auto local = shell::app_local_data_dir(app);
  if (!local) return;
  set_settings_notes_dir((std::filesystem::path(*local) / "extension-settings").string());
  set_settings_app_handle(app.handle());
}

void reset_extension_state_for_tests() {
  {
    std::lock_guard lock(state().ids_lock);
    state().ids.clear();
  }
  state().ready = false;
  {
    std::lock_guard lock(state().pending_lock);
    state().pending.reset();
  }
  {
    std::lock_guard lock(state().cells_lock);
    state().notes_dir.reset();
    state().app_set = false;
    state().app.reset();
  }
  reset_settings_pages_for_tests();
}

}  // namespace orlo
