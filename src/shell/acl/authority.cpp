/*
 * Decides whether a command call is permitted. A call passes only when no denied entry for its
 * command key matches and some allowed entry does. An entry matches when the webview label fits
 * one of its window or webview globs and the caller's URL fits its origin rule. The tables sit
 * behind a pointer to a const pair: check copies that pointer under the mutex, and add_capability
 * merges into a fresh copy and swaps it in. A check already running therefore keeps the tables it
 * started with.
 */
#include "shell/acl/authority.hpp"

#include <optional>
#include <string>

#include "shell/acl/label_glob.hpp"
#include "shell/acl/resolve.hpp"
#include "shell/types.hpp"
#include "shell/url/url.hpp"

namespace orlo::shell {

namespace {

// The calling frame's address, parsed at most once per call.
class CallSite {
 public:
  CallSite(const CallOrigin& origin, std::string_view label) : origin_(origin), label_(label) {}

  std::string_view label() const { return label_; }
  // Parsed lazily, once per CallSite; an unparsable URL stays null, so every origin test for it
  // fails.
  const Url* url() {
    if (!parsed_) {
      parsed_ = true;
      if (auto url = Url::parse(origin_.url)) url_ = std::move(*url);
    }
    return url_ ? &*url_ : nullptr;
  }

 private:
  const CallOrigin& origin_;
  std::string_view label_;
  bool parsed_ = false;
  std::optional<Url> url_;
};

// A page the shell serves itself: its origin is the local asset origin. The scheme is not a
// special one, so the URL's own origin is opaque; compare scheme, host and port instead.
bool is_local_asset_page(const Url& url) {
  // Parsed once, on first use; if kLocalAssetOrigin does not parse, local stays empty and no page
  // counts as local.
  static const std::optional<Url> local = [] {
    auto parsed = Url::parse(kLocalAssetOrigin);
    return parsed ? std::optional<Url>(std::move(*parsed)) : std::nullopt;
  }();
  return local && url.scheme() == local->scheme() && url.host() == local->host() &&
         url.port() == local->port();
}

bool label_admitted(const AllowedCommandEntry& entry, std::string_view label) {
  for (const auto& glob : entry.windows)
    if (label_glob_matches(glob, label)) return true;
  for (const auto& glob : entry.webviews)
    if (label_glob_matches(glob, label)) return true;
  return false;
}

// Local entries match only pages of the local asset origin and ignore compiled_urls; other entries
// need one compiled pattern to match.
bool origin_admitted(const AllowedCommandEntry& entry, CallSite& site) {
  const Url* url = site.url();
  if (!url) return false;
  if (entry.origin == OriginKind::Local) return is_local_asset_page(*url);
  for (const auto& pattern : entry.compiled_urls)
    if (pattern.test(*url)) return true;
  return false;
}

bool any_entry_matches(const AllowedCommandTable& table, std::string_view key, CallSite& site) {
  auto it = table.find(std::string(key));
  if (it == table.end()) return false;
  // The label is tested first, so the URL is parsed only when an entry's globs admit the label.
  for (const auto& entry : it->second)
    if (label_admitted(entry, site.label()) && origin_admitted(entry, site)) return true;
  return false;
}

}  // namespace

CommandAuthority::CommandAuthority(ManifestSet manifests, AllowedCommandTable allowed,
                                   AllowedCommandTable denied)
    : manifests_(std::move(manifests)),
      tables_(std::make_shared<const Tables>(Tables{std::move(allowed), std::move(denied)})) {}

std::shared_ptr<const CommandAuthority::Tables> CommandAuthority::snapshot() const {
  std::lock_guard lock(mutex_);
  return tables_;
}

Status CommandAuthority::check(std::string_view command_key, const CallOrigin& origin,
                               std::string_view webview_label) const {
  CallSite site(origin, webview_label);
  const auto tables = snapshot();
  // Deny wins: a call matching entries in both tables is refused, and a key found in neither table
  // is refused too.
  if (!any_entry_matches(tables->denied, command_key, site) &&
      any_entry_matches(tables->allowed, command_key, site))
    return ok();
  return Error("Command " + std::string(command_key) + " not allowed by ACL",
               ErrorKind::PermissionDenied);
}

Status CommandAuthority::add_capability(const CapabilityGrant& grant) {
  auto resolved = resolve_capability(grant, manifests_);
  if (!resolved) return resolved.error();
  // Adds are rare (set-up); copying the tables keeps checks lock-free while they match.
  std::lock_guard lock(mutex_);
  auto next = std::make_shared<Tables>(*tables_);
  merge_tables(next->allowed, resolved->allowed);
  merge_tables(next->denied, resolved->denied);
  tables_ = std::move(next);
  return ok();
}

AllowedCommandTable CommandAuthority::allowed_commands() const { return snapshot()->allowed; }

AllowedCommandTable CommandAuthority::denied_commands() const { return snapshot()->denied; }

}  // namespace orlo::shell
