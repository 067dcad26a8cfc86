// Which extensions take part in settings synchronisation through a hidden settings page, and
// whether that page applies the settings the extension carries or only watches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "extensions/extension_state.hpp"

namespace orlo {

inline constexpr const char* kSettingsPageFile = "orlo-settings.html";
inline constexpr const char* kCarriedSettingsFile = "orlo-settings.json";

// The page's first status: apply (0) opens it with "#apply", watch (2) without.
enum class PageMode : uint8_t { Apply = 0, Watch = 2 };

struct SettingsPageCandidate {
  std::string folder;
  std::string base_url;  // "chrome-extension://<id>/"
  PageMode page_mode = PageMode::Watch;
};

// The id of the settings an extension carries ("orlo-settings.json" member "id"); none when
// missing, not a string or empty.
std::optional<std::string> carried_settings_id(const std::string& path);

// None when the extension has no settings page, was not added in this run, or has nothing to
// do in a private profile. May note the carried id as applied.
std::optional<SettingsPageCandidate> settings_page_candidate(SettingsNotes& notes, bool incognito,
                                                             const ExtensionIdMap& ids,
                                                             const std::string& path);

}  // namespace orlo
