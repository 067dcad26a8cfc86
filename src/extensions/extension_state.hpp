// The state of the extension feature, kept in the application's shared state: the ids the web
// view gave each extension folder, whether the adds have ended, a page request that came too
// early, the note files and the hidden settings pages.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "extensions/settings_notes.hpp"
#include "extensions/settings_registry.hpp"
#include "lib/config.hpp"
#include "shell/app.hpp"

namespace orlo {

// Folder name to extension id. Entries are inserted or replaced, never removed.
using ExtensionIdMap = std::map<std::string, std::string>;

class ExtensionState {
 public:
  // `notes_dir` unset: nothing of the note files is read or written. `writer` (optional)
  // writes them off the UI thread.
  explicit ExtensionState(std::optional<std::string> notes_dir,
                          std::shared_ptr<shell::OrderedFileWriter> writer = nullptr)
      : notes(std::move(notes_dir), std::move(writer)) {}

  void record_id(const std::string& folder, const std::string& id);
  // A copy of the map (empty when nothing was recorded).
  ExtensionIdMap ids() const;
  std::optional<std::string> id_of(const std::string& folder) const;

  // Set once, when the adds of the main window have ended.
  bool ready() const { return ready_.load(); }
  // Sets the flag; true when it was clear before.
  bool mark_ready() { return !ready_.exchange(true); }

  // A page request that arrived before the extensions were ready.
  void replace_pending_request(const std::string& folder);
  // Stores the value only when the slot is empty.
  void offer_pending_request(const std::string& folder);
  std::optional<std::string> take_pending_request();

  SettingsNotes notes;
  // UI thread only.
  SettingsPageRegistry settings_pages;

 private:
  mutable std::mutex ids_lock_;  // guards ids_, held for one insert, copy or look-up
  ExtensionIdMap ids_;
  std::atomic<bool> ready_{false};
  std::mutex pending_lock_;  // guards pending_
  std::optional<std::string> pending_;
};

// The feature's state of the application; null when set-up did not prepare it (the build
// names no extensions folder).
std::shared_ptr<ExtensionState> extension_state(const shell::App& app);

// Set-up's step for the feature, before the main window is built: stores the state, with the
// notes folder under the local application data (left unset, without a message, when that
// folder cannot be resolved), and hands the window builder the main window's extension step.
void prepare_extensions(shell::App& app, const OrloConfig& config);

}  // namespace orlo
