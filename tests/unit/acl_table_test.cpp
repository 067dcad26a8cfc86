/*
 * Checks how permission names become the compiled command table. app_manifest holds an allow and a
 * deny permission for each of the program's own commands, and make_command_authority compiles the
 * manifests into a table whose exact keys and entry counts are pinned here. resolve_capability
 * maps a grant's permission names onto allowed and denied key maps against a ManifestSet. The
 * tests cover deny names, the error text for each kind of unresolvable name, default sets that
 * name other sets, and scoped permissions.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "context/permissions.hpp"
#include "shell/acl/resolve.hpp"
#include "shell/acl/shell_manifests.hpp"
#include "shell/types.hpp"

using namespace orlo::shell;

namespace {

// The program's 13 own commands; each gets an allow and a deny permission, 26 in all.
const std::vector<std::string> kOwnCommands = {
    "clear_dock_badge",     "close_notification", "download_file",
    "increment_dock_badge", "quit_app",           "reveal_download",
    "send_notification",    "set_dock_badge",     "set_dock_badge_label",
    "set_title_bar_color",  "set_zoom",           "update_theme_mode",
    "webview_navigate"};

// The 50 keys of a fresh table: 13 own commands, 17 notification commands, 8 path commands, the
// shell open key, 2 webview commands and 9 window commands under the window prefix.
std::set<std::string> expected_keys() {
  std::set<std::string> keys(kOwnCommands.begin(), kOwnCommands.end());
  for (auto c : {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
                 "get_active", "get_pending", "is_permission_granted", "list_channels", "notify",
                 "permission_state", "register_action_types", "register_listener", "remove_active",
                 "remove_listener", "request_permission", "show"})
    keys.insert(std::string("notification:") + c);
  for (auto c : {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                 "resolve_directory"})
    keys.insert(std::string("path:") + c);
  keys.insert(kShellOpenCommand);
  keys.insert("webview:internal_toggle_devtools");
  keys.insert("webview:print");
  for (auto c : {"close", "is_fullscreen", "maximize", "minimize", "set_fullscreen",
                 "set_resizable", "start_dragging", "theme", "toggle_maximize"})
    keys.insert(std::string(kShellWindowCommandPrefix) + c);
  return keys;
}

// Uses the grant's default origin settings, limited to the "orlo" label.
CapabilityGrant grant_of(std::vector<std::string> permissions) {
  CapabilityGrant grant;
  grant.identifier = "test";
  grant.webviews = {"orlo"};
  grant.permissions = std::move(permissions);
  return grant;
}

}  // namespace

// Unprefixed permission names are looked up in this manifest. It has no default set, so the bare
// name "default" fails there.
TEST(AclTable, AppManifestHasAnAllowAndADenyPermissionPerCommand) {
  auto manifest = orlo::app_manifest();
  EXPECT_EQ(manifest.key, "__app-acl__");
  EXPECT_FALSE(manifest.default_permission_set.has_value());
  EXPECT_EQ(manifest.permissions.size(), 26u);
  for (const auto& command : kOwnCommands) {
    std::string suffix = command;
    // Permission names use hyphens where the command uses underscores, e.g. set_dock_badge_label
    // gives allow-set-dock-badge-label and deny-set-dock-badge-label.
    for (auto& c : suffix)
      if (c == '_') c = '-';
    const auto& allow = manifest.permissions.at("allow-" + suffix);
    EXPECT_EQ(allow.allow, std::vector<std::string>{command});
    EXPECT_TRUE(allow.deny.empty());
    const auto& deny = manifest.permissions.at("deny-" + suffix);
    EXPECT_TRUE(deny.allow.empty());
    EXPECT_EQ(deny.deny, std::vector<std::string>{command});
    EXPECT_FALSE(allow.scope || deny.scope);
  }
}

// Every compiled entry is local, has no remote URLs, windows or scope, and covers the labels
// "orlo" and "orlo-*". 50 keys hold 55 entries because five notification keys each have two equal
// entries; the duplicates are kept, not merged.
TEST(AclTable, CompiledTableHasFiftyKeysAndFiftyFiveEqualShapedEntries) {
  auto authority = orlo::make_command_authority();
  EXPECT_TRUE(authority->has_app_manifest());
  EXPECT_TRUE(authority->denied_commands().empty());
  const auto table = authority->allowed_commands();

  std::set<std::string> keys;
  size_t entries = 0;
  for (const auto& [key, list] : table) {
    keys.insert(key);
    entries += list.size();
    for (const auto& entry : list) {
      EXPECT_EQ(entry.origin, OriginKind::Local) << key;
      EXPECT_TRUE(entry.remote_urls.empty()) << key;
      EXPECT_TRUE(entry.windows.empty()) << key;
      EXPECT_EQ(entry.webviews, (std::vector<std::string>{"orlo", "orlo-*"})) << key;
      EXPECT_FALSE(entry.scope_id.has_value()) << key;
    }
  }
  EXPECT_EQ(table.size(), 50u);
  EXPECT_EQ(entries, 55u);
  EXPECT_EQ(keys, expected_keys());

  std::set<std::string> doubled;
  for (const auto& [key, list] : table) {
    if (list.size() == 1) continue;
    doubled.insert(key);
    ASSERT_EQ(list.size(), 2u) << key;
    EXPECT_EQ(list[0], list[1]) << key;
  }
  EXPECT_EQ(doubled,
            (std::set<std::string>{"notification:get_active", "notification:is_permission_granted",
                                   "notification:notify", "notification:register_action_types",
                                   "notification:register_listener"}));
}

TEST(AclTable, ShellOpenPermissionGivesTheShellOpenCommandKey) {
  // The shell's open permission resolves to a single key, kShellOpenCommand.
  auto resolved = resolve_capability(grant_of({"shell:allow-open"}), orlo::command_manifests());
  ASSERT_TRUE(resolved.ok()) << resolved.error().text;
  ASSERT_EQ(resolved->allowed.size(), 1u);
  EXPECT_EQ(resolved->allowed.begin()->first, kShellOpenCommand);
}

TEST(AclTable, DenyPermissionsFillTheDeniedTable) {
  // Deny names land only in the denied map. The window manifest's deny-close becomes the key under
  // the window command prefix, not a "core:window" key.
  auto resolved = resolve_capability(grant_of({"deny-set-zoom", "core:window:deny-close"}),
                                     orlo::command_manifests());
  ASSERT_TRUE(resolved.ok()) << resolved.error().text;
  EXPECT_TRUE(resolved->allowed.empty());
  std::set<std::string> keys;
  for (const auto& [key, list] : resolved->denied) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"set_zoom", "shell_window_command:close"}));
}

// The text before the last colon names the manifest, and an unprefixed name goes to the app
// manifest. ":allow-set-zoom" therefore looks for a manifest with an empty key, which is why that
// message has two spaces. Each bad name is paired with a valid one to show that one bad name fails
// the whole grant.
TEST(AclTable, UnresolvablePermissionNamesAreErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"allow-everything", "Permission allow-everything not found in __app-acl__"},
      {"core:app:allow-version", "Permission manifest core:app not found"},
      {"core:window:allow-fly", "Permission allow-fly not found in core:window"},
      {"core:window:default", "Permission manifest core:window has no default set"},
      {":allow-set-zoom", "Permission manifest  not found"},
      {"default", "Permission default not found in __app-acl__"},
  };
  for (const auto& [name, text] : cases) {
    auto resolved =
        resolve_capability(grant_of({"allow-set-zoom", name}), orlo::command_manifests());
    ASSERT_FALSE(resolved.ok()) << name;
    EXPECT_EQ(resolved.error().text, text);
  }
}

// "core:default" leads to "core:path:default", which yields the 8 path keys. A set that names
// itself is stopped with an error instead of recursing forever.
TEST(AclTable, DefaultSetsMayNameOtherSetsButNotLoopForever) {
  ManifestSet manifests = shell_manifests();
  PermissionManifest core;
  core.key = "core";
  core.default_permission_set = std::vector<std::string>{"core:path:default"};
  manifests.emplace(core.key, core);
  auto resolved = resolve_capability(grant_of({"core:default"}), manifests);
  ASSERT_TRUE(resolved.ok()) << resolved.error().text;
  EXPECT_EQ(resolved->allowed.size(), 8u);

  PermissionManifest loop;
  loop.key = "loop";
  loop.default_permission_set = std::vector<std::string>{"loop:default"};
  manifests.emplace(loop.key, loop);
  auto looped = resolve_capability(grant_of({"loop:default"}), manifests);
  ASSERT_FALSE(looped.ok());
  EXPECT_NE(looped.error().text.find("nest too deep"), std::string::npos);
}

TEST(AclTable, ScopedPermissionsAreRefusedRatherThanGrantedUnscoped) {
  // The change goes into a local copy of the manifests, so the shared ones are untouched.
  ManifestSet manifests = orlo::command_manifests();
  auto& permission = manifests.at("__app-acl__").permissions.at("allow-download-file");
  permission.scope = Json::object({{"allow", Json::array({"/tmp"})}});
  // A permission with a scope is refused outright rather than granted without its scope.
  auto resolved = resolve_capability(grant_of({"allow-download-file"}), manifests);
  ASSERT_FALSE(resolved.ok());
  EXPECT_NE(resolved.error().text.find("has a scope"), std::string::npos);
}
