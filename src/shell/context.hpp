// What the program hands to the application builder: compiled configuration, package identity,
// embedded assets, icons and the command authority.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl/authority.hpp"
#include "shell/lazy_image.hpp"
#include "shell/types.hpp"

namespace orlo::shell {

struct TrayIconConfig {
  std::string id;
  std::string icon_path;  // as configured; the image itself is `Context::tray_image`
};

// The compiled shell configuration.
struct CompiledShellConfig {
  std::optional<std::string> product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  bool global_api = false;
  std::optional<std::string> csp;
  std::optional<TrayIconConfig> tray_icon;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
};

struct PackageIdentity {
  std::string name;
  std::string version;
  std::string package_name;
  std::string authors;
  std::string description;
};

// Path key ("/cli.js") to Brotli-compressed bytes, with the content-security-policy hashes.
struct EmbeddedAssetTable {
  std::map<std::string, std::string> files;
  std::vector<std::string> global_csp_hashes;
  std::vector<std::vector<std::string>> page_csp_hashes;
};

struct Context {
  CompiledShellConfig config;
  PackageIdentity package;
  EmbeddedAssetTable assets;
  LazyImage default_window_icon;
  LazyImage tray_image;
  std::shared_ptr<CommandAuthority> authority;
};

}  // namespace orlo::shell
