// The process-wide state of the extension feature: the ids the web view gave each extension
// folder, whether the adds have ended, a page request that came too early, and the two cells
// set-up fills (the notes folder and the application handle).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace orlo {

// Folder name to extension id. Entries are inserted or replaced, never removed.
using ExtensionIdMap = std::map<std::string, std::string>;

void record_extension_id(const std::string& folder, const std::string& id);
// A copy of the map (empty when nothing was recorded).
ExtensionIdMap extension_ids_copy();
std::optional<std::string> extension_id_of(const std::string& folder);

// Set once, when the adds of the main window have ended.
bool extensions_ready();
// Sets the flag; true when it was clear before.
bool mark_extensions_ready();

// A page request that arrived before the extensions were ready.
void replace_pending_settings_request(const std::string& folder);
// Stores the value only when the slot is empty.
void offer_pending_settings_request(const std::string& folder);
std::optional<std::string> take_pending_settings_request();

// Set-up's cells: each keeps its first value.
void set_settings_notes_dir(const std::string& folder);
std::optional<std::string> settings_notes_dir();
void set_settings_app_handle(const shell::AppHandle& app);
// The application while it lives; null when the cell is unset.
shell::AppHandle settings_app_handle();

// Set-up's step for the feature: the notes folder under the local application data and the
// application handle. An unresolvable folder leaves both cells unset, without a message.
void prepare_extension_cells(shell::App& app);

// Puts every piece of the process-wide state of the feature back to its start (tests only).
void reset_extension_state_for_tests();

}  // namespace orlo
