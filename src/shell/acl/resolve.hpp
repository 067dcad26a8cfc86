// Resolving a capability against the manifests into allowed and denied table entries.
#pragma once

#include "shell/acl/capability.hpp"
#include "shell/acl/manifest.hpp"
#include "shell/acl/table.hpp"
#include "shell/result.hpp"

namespace orlo::shell {

struct ResolvedCapability {
  AllowedCommandTable allowed;
  AllowedCommandTable denied;
};

// Every command a named permission allows gets one entry (two permissions naming it, two
// entries); denied commands go to `denied`. Fails on an unknown manifest, permission or set,
// on a scoped permission and on a remote URL pattern that does not compile.
Result<ResolvedCapability> resolve_capability(const CapabilityGrant& grant,
                                              const ManifestSet& manifests);

// Appends the entries of `from` to `into`, key by key.
void merge_tables(AllowedCommandTable& into, const AllowedCommandTable& from);

}  // namespace orlo::shell
