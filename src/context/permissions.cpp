#include "context/permissions.hpp"

#include <string>

#include "shell/acl/capability.hpp"
#include "shell/acl/resolve.hpp"
#include "shell/acl/shell_manifests.hpp"
#include "shell/log.hpp"
#include "util/embedded.hpp"

namespace orlo {

shell::PermissionManifest app_manifest() {
  shell::PermissionManifest manifest;
  manifest.key = shell::kAppManifestKey;
  for (const char* command :
       {"clear_dock_badge", "close_notification", "download_file", "increment_dock_badge",
        "quit_app", "reveal_download", "send_notification", "set_dock_badge",
        "set_dock_badge_label", "set_title_bar_color", "set_zoom", "update_theme_mode",
        "webview_navigate"})
    shell::add_allow_deny(manifest, command);
  return manifest;
}

shell::ManifestSet command_manifests() {
  shell::ManifestSet manifests = shell::shell_manifests();
  auto own = app_manifest();
  manifests.emplace(own.key, std::move(own));
  return manifests;
}

std::shared_ptr<shell::CommandAuthority> make_command_authority() {
  // The capability is compiled in and checked by the tests, so a failure here is a broken
  // build; it must not start with a gate that silently refuses everything.
  auto manifests = command_manifests();
  auto grant = shell::parse_capability(embedded::capability_json());
  if (!grant) shell::fatal_stop("Invalid embedded capability: " + grant.error().text);
  auto resolved = shell::resolve_capability(*grant, manifests);
  if (!resolved) shell::fatal_stop("Invalid embedded capability: " + resolved.error().text);
  return std::make_shared<shell::CommandAuthority>(
      std::move(manifests), std::move(resolved->allowed), std::move(resolved->denied));
}

}  // namespace orlo
