// The command gate: which page may call which command.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "shell/acl/capability.hpp"
#include "shell/acl/manifest.hpp"
#include "shell/acl/table.hpp"
#include "shell/command.hpp"
#include "shell/result.hpp"

namespace orlo::shell {

// Holds the manifests and the allowed and denied tables. Calls are checked from the channel
// while set-up may still add a capability: a check takes a snapshot of the tables and an add
// publishes a new one, so neither waits on the other beyond swapping a pointer.
class CommandAuthority {
 public:
  // No manifests and no entries: every call is refused.
  CommandAuthority() = default;
  CommandAuthority(ManifestSet manifests, AllowedCommandTable allowed,
                   AllowedCommandTable denied = {});

  // Ok when an entry admits a call of `command_key` from that origin in the web view labelled
  // `webview_label` and no denied entry matches it; otherwise the error
  // "Command X not allowed by ACL". The program's own commands are gated like the shell's.
  Status check(std::string_view command_key, const CallOrigin& origin,
               std::string_view webview_label) const;

  // Resolves the grant against the manifests and adds its entries; nothing is added on failure.
  Status add_capability(const CapabilityGrant& grant);

  // Whether the program has its own manifest (`kAppManifestKey`).
  bool has_app_manifest() const { return manifests_.count(kAppManifestKey) > 0; }
  const ManifestSet& manifests() const { return manifests_; }
  // Snapshots of the tables.
  AllowedCommandTable allowed_commands() const;
  AllowedCommandTable denied_commands() const;

 private:
  struct Tables {
    AllowedCommandTable allowed;
    AllowedCommandTable denied;
  };
  std::shared_ptr<const Tables> snapshot() const;

  const ManifestSet manifests_{};
  mutable std::mutex mutex_;  // guards `tables_` itself, never held while matching
  std::shared_ptr<const Tables> tables_ = std::make_shared<const Tables>();
};

}  // namespace orlo::shell
