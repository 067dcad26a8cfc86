// Fuzzes the capability reader, and resolution and gating of whatever it accepts. Input: a
// capability document. Checks that nothing crashes and that a grant never admits a label its
// globs do not match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/acl/authority.hpp"
#include "shell/acl/capability.hpp"
#include "shell/acl/label_glob.hpp"
#include "shell/acl/shell_manifests.hpp"

using namespace orlo::shell;

namespace {

// The shell's manifests plus an app manifest under kAppManifestKey, with allow and deny entries
// for three commands, so app permissions in the input can resolve.
ManifestSet fuzz_manifests() {
  ManifestSet manifests = shell_manifests();
  PermissionManifest own;
  own.key = kAppManifestKey;
  for (const char* command : {"download_file", "set_zoom", "quit_app"})
    add_allow_deny(own, command);
  manifests.emplace(own.key, own);
  return manifests;
}

// True when the label matches any window glob or any webview glob of the grant.
bool any_glob_matches(const CapabilityGrant& grant, std::string_view label) {
  for (const auto& glob : grant.windows)
    if (label_glob_matches(glob, label)) return true;
  for (const auto& glob : grant.webviews)
    if (label_glob_matches(glob, label)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and reused for every input.
  static const ManifestSet manifests = fuzz_manifests();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto grant = parse_capability(text);
  if (!grant) return 0;
  // The second argument is empty, and only this grant is added, so every allowed call stems from
  // the fuzzed document.
  CommandAuthority authority(manifests, {});
  if (!authority.add_capability(*grant)) return 0;
  // Origins mix the local flag with a custom scheme, a remote page, an IPv6 host and text that is
  // not a URL.
  const CallOrigin origins[] = {{"orlo://localhost/index.html", true},
                                {"https://example.com/a?b#c", true},
                                {"http://[::1]:8080/", false},
                                {"not a url", true}};
  const std::string_view labels[] = {"orlo", "orlo-1", "extension-settings", ""};
  for (const auto& [key, entries] : authority.allowed_commands()) {
    for (const auto& origin : origins) {
      for (auto label : labels) {
        // An allowed call for a label that none of the grant's globs match aborts, which the
        // fuzzer reports as a finding.
        if (authority.check(key, origin, label) && !any_glob_matches(*grant, label)) std::abort();
      }
    }
  }
  return 0;
}
