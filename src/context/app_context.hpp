// The constant bundle of build-time data handed to the application builder: the compiled shell
// configuration, the package identity, the embedded assets, the icons and the command authority.
#pragma once

#include <vector>

#include "shell/context.hpp"
#include "shell/result.hpp"
#include "shell/types.hpp"

namespace orlo {

using AppContext = shell::Context;
using PackageIdentity = shell::PackageIdentity;
using EmbeddedAssetTable = shell::EmbeddedAssetTable;

// The id of the tray icon the compiled configuration gives the shell; the program replaces it
// by its own tray, or removes it.
inline constexpr const char* kShellTrayId = "orlo-tray";

// The asset table compiled into the program: "/cli.js", Brotli-compressed, and its script hash.
EmbeddedAssetTable embedded_asset_table();

// The window icon in its seven sizes (256, 128, 64, 48, 32, 24, 16), largest first. A size that
// cannot be read is left out.
std::vector<shell::Image> window_icon_images();

// The 512x512 RGBA tray image.
shell::Result<shell::Image> tray_image();

// The whole context around the given asset table. Its two images are decoded when first shown:
// a damaged tray image gives a log line and a tray without it, a default window icon that cannot
// be read is simply absent.
shell::Result<AppContext> generate_app_context(EmbeddedAssetTable assets);

}  // namespace orlo
