/*
 * Stores the extension feature's state in the application and wires it up. Ids and the pending
 * page request each have their own mutex, so any thread can record, copy or take them.
 * `prepare_extensions` runs at set-up: it stores an `ExtensionState` with an ordered file writer,
 * registers the main window's start step (which reads the launch arguments when it runs) and
 * installs the extension request handlers.
 */
#include "extensions/extension_state.hpp"

#include <filesystem>

#include "app/window/builder.hpp"
#include "extensions/extension_requests.hpp"
#include "extensions/extension_step.hpp"
#include "shell/paths.hpp"
#include "shell/single_instance.hpp"

namespace orlo {

void ExtensionState::record_id(const std::string& folder, const std::string& id) {
  std::lock_guard lock(ids_lock_);
  // A later add of the same folder replaces its id.
  ids_[folder] = id;
}

ExtensionIdMap ExtensionState::ids() const {
  std::lock_guard lock(ids_lock_);
  // Returned by copy so callers can iterate without holding the lock while others record ids.
  return ids_;
}

std::optional<std::string> ExtensionState::id_of(const std::string& folder) const {
  std::lock_guard lock(ids_lock_);
  auto it = ids_.find(folder);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

void ExtensionState::replace_pending_request(const std::string& folder) {
  std::lock_guard lock(pending_lock_);
  pending_ = folder;
}

void ExtensionState::offer_pending_request(const std::string& folder) {
  std::lock_guard lock(pending_lock_);
  // Unlike `replace_pending_request`, this keeps a request stored earlier, so the earlier request
  // wins.
  if (!pending_) pending_ = folder;
}

std::optional<std::string> ExtensionState::take_pending_request() {
  std::lock_guard lock(pending_lock_);
  // Empties the slot, so a stored request is served at most once.
  return std::exchange(pending_, std::nullopt);
}

std::shared_ptr<ExtensionState> extension_state(const shell::App& app) {
  return app.try_state<ExtensionState>();
}

void prepare_extensions(shell::App& app, const OrloConfig& config) {
  // Without a folder or a window nothing is stored, so `extension_state` returns null and every
  // later extension step returns early.
  if (!config.extensions_dir || config.windows.empty()) return;
  std::optional<std::string> notes_dir;
  // When the local data folder cannot be resolved, `notes_dir` stays unset and the notes are
  // neither read nor written.
  if (auto local = shell::app_local_data_dir(app))
    notes_dir = (std::filesystem::path(*local) / "extension-settings").string();
  // Note files and snapshots are written off the UI thread, one after another.
  auto writer =
      shell::OrderedFileWriter::create(app, [](const std::string& path, std::string_view bytes) {
        return write_file_atomically(path, bytes);
      });
  app.manage(std::make_shared<ExtensionState>(notes_dir, writer));
  app.manage(std::make_shared<MainWindowStartStep>(
      MainWindowStartStep{[config](shell::App& app, const shell::WindowHandle& window,
                                   const std::optional<std::string>& deferred_url) {
        // The launch arguments are read when the step runs, not at set-up.
        return start_extension_step(app, config, window, deferred_url, shell::current_start().args);
      }}));
  install_extension_requests(app);
}

}  // namespace orlo
