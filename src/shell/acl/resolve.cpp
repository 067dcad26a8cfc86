/*
 * Turns a capability grant into allowed and denied command tables. resolve_capability sends each
 * permission name to resolve_name. resolve_name picks the manifest from the text before the last
 * colon, or uses the program's manifest when there is no colon, and either adds one permission or
 * expands a default set through resolve_default_set. Those two functions recurse into each other
 * under a depth counter. Once all names have resolved, entry_for builds the one entry used for
 * every command, and each key is the manifest's prefix plus the command name. Any error returns
 * nothing.
 */
#include "shell/acl/resolve.hpp"

#include <string>
#include <utility>
#include <vector>

namespace orlo::shell {

namespace {

// Default sets may name other sets; this bounds the chain (and breaks cycles).
constexpr int kMaxSetDepth = 8;

// Both pointers point into the ManifestSet given to resolve_capability, so they are valid only
// during that call.
struct Resolved {
  const PermissionManifest* manifest;
  const CommandPermission* permission;
};

Status resolve_name(const std::string& name, const ManifestSet& manifests, int depth,
                    std::vector<Resolved>& out);

Result<const PermissionManifest*> find_manifest(const std::string& key,
                                                const ManifestSet& manifests) {
  auto it = manifests.find(key);
  if (it == manifests.end()) return Error("Permission manifest " + key + " not found");
  return &it->second;
}

Status add_permission(const PermissionManifest& manifest, const std::string& id,
                      std::vector<Resolved>& out) {
  auto it = manifest.permissions.find(id);
  if (it == manifest.permissions.end())
    return Error("Permission " + id + " not found in " + manifest.key);
  if (it->second.scope)
    return Error("Permission " + id + " of " + manifest.key +
                 " has a scope, which is not supported");
  out.push_back({&manifest, &it->second});
  return ok();
}

Status resolve_default_set(const PermissionManifest& manifest, const ManifestSet& manifests,
                           int depth, std::vector<Resolved>& out) {
  // Depth starts at 0 for a name in the grant and grows by one per nested member. A set that names
  // "default" recurses until depth 9 exceeds 8 and fails, so a cycle ends as an error.
  if (depth > kMaxSetDepth) return Error("Permission sets of " + manifest.key + " nest too deep");
  if (!manifest.default_permission_set)
    return Error("Permission manifest " + manifest.key + " has no default set");
  for (const auto& member : *manifest.default_permission_set) {
    // A bare member belongs to this manifest; a full name may reach another manifest's set.
    Status status;
    // A member such as "core:path:default" resolves as a full name; a bare member other than
    // "default" is looked up as a permission of this same manifest.
    if (member.find(':') != std::string::npos)
      status = resolve_name(member, manifests, depth + 1, out);
    else if (member == "default")
      status = resolve_default_set(manifest, manifests, depth + 1, out);
    else
      status = add_permission(manifest, member, out);
    if (!status) return status;
  }
  return ok();
}

Status resolve_name(const std::string& name, const ManifestSet& manifests, int depth,
                    std::vector<Resolved>& out) {
  // `rfind` splits at the last colon: "core:path:default" gives manifest "core:path" and id
  // "default".
  const size_t colon = name.rfind(':');
  // A bare name is always a permission of the program's manifest; even a bare "default" is looked
  // up as a permission id, not as a set. Without that manifest the name fails as not found.
  if (colon == std::string::npos) {
    auto manifest = find_manifest(kAppManifestKey, manifests);
    if (!manifest) return manifest.error();
    return add_permission(**manifest, name, out);
  }
  auto manifest = find_manifest(name.substr(0, colon), manifests);
  if (!manifest) return manifest.error();
  const std::string id = name.substr(colon + 1);
  // The depth passes through unchanged here; resolve_default_set adds one for each member it
  // follows.
  if (id == "default") return resolve_default_set(**manifest, manifests, depth, out);
  return add_permission(**manifest, id, out);
}

// A local grant keeps the Local origin and ignores `remote_urls`. A remote grant without
// `remote_urls` gets an entry with no patterns.
Result<AllowedCommandEntry> entry_for(const CapabilityGrant& grant) {
  AllowedCommandEntry entry;
  entry.windows = grant.windows;
  entry.webviews = grant.webviews;
  if (grant.local) return entry;
  entry.origin = OriginKind::Remote;
  if (grant.remote_urls) entry.remote_urls = *grant.remote_urls;
  // Every pattern is compiled up front, and the first one that does not compile fails the whole
  // capability.
  for (const auto& text : entry.remote_urls) {
    auto pattern = UrlPattern::parse(text);
    if (!pattern) return pattern.error();
    entry.compiled_urls.push_back(std::move(*pattern));
  }
  return entry;
}

}  // namespace

Result<ResolvedCapability> resolve_capability(const CapabilityGrant& grant,
                                              const ManifestSet& manifests) {
  std::vector<Resolved> permissions;
  for (const auto& name : grant.permissions) {
    // Resolution stops at the first failing name, so a grant resolves in full or not at all.
    if (auto status = resolve_name(name, manifests, 0, permissions); !status) return status.error();
  }
  auto entry = entry_for(grant);
  if (!entry) return entry.error();
  ResolvedCapability resolved;
  // The same entry is copied under every command. Two permissions that allow one command give that
  // key two equal entries, and no duplicates are removed.
  for (const auto& [manifest, permission] : permissions) {
    for (const auto& command : permission->allow)
      resolved.allowed[manifest->command_prefix + command].push_back(*entry);
    for (const auto& command : permission->deny)
      resolved.denied[manifest->command_prefix + command].push_back(*entry);
  }
  return resolved;
}

// Entries are appended in order without removing duplicates. `into[key]` creates a key even when
// `from` holds an empty vector for it.
void merge_tables(AllowedCommandTable& into, const AllowedCommandTable& from) {
  for (const auto& [key, entries] : from) {
    auto& target = into[key];
    target.insert(target.end(), entries.begin(), entries.end());
  }
}

}  // namespace orlo::shell
