/*
 * Assembles the build-time application context: the compiled shell configuration, the package
 * identity, the given asset table and the command authority. rgba_asset is the single decoder for
 * images. It finds an embedded asset by stem, Brotli-decompresses it and checks that the length
 * fits a square RGBA image. The context's window icon and tray image are lazy images whose loaders
 * call that decoder only when first needed.
 */
#include "context/app_context.hpp"

#include <string>

#include "context/permissions.hpp"
#include "shell/brotli.hpp"
#include "shell/log.hpp"
#include "util/embedded.hpp"

namespace orlo {

namespace {

// SHA-256 of the decompressed cli.js, as a script-source expression (scripts/make_assets.sh).
constexpr const char* kCliScriptHash = "'sha256-MOoQrNGSPDWiBpNTrfWRdxKtzI4+rg6CUbBUxrj8mrs='";

// Largest first; index 0 is the size used for the default window icon.
constexpr uint32_t kIconSizes[] = {256, 128, 64, 48, 32, 24, 16};
constexpr uint32_t kTraySize = 512;

// A square raw-RGBA asset.
shell::Result<shell::Image> rgba_asset(std::string_view stem, uint32_t size) {
  auto compressed = embedded::asset_file(stem);
  // A missing asset is NotFound, and decompression errors keep their own kind with the stem in
  // front.
  if (!compressed)
    return shell::Error("no embedded asset " + std::string(stem), shell::ErrorKind::NotFound);
  auto bytes = shell::brotli_decompress(*compressed);
  if (!bytes)
    return shell::Error(std::string(stem) + ": " + bytes.error().text, bytes.error().kind);
  // Four bytes per pixel are required: e.g. size 16 needs 16*16*4 = 1024 bytes, and any other
  // length is InvalidData.
  if (bytes->size() != size_t{size} * size * 4)
    return shell::Error(std::string(stem) + ": not a " + std::to_string(size) + "x" +
                            std::to_string(size) + " RGBA image",
                        shell::ErrorKind::InvalidData);
  return shell::Image{size, size, std::vector<uint8_t>(bytes->begin(), bytes->end())};
}

shell::CompiledShellConfig compiled_shell_config() {
  shell::CompiledShellConfig config;
  config.product_name = "Halvek";
  config.main_binary_name = "orlo-halvek";
  config.version = "0.1.0";
  config.identifier = "com.halvek.desktop";
  config.global_api = false;
  config.csp = std::nullopt;
  // The tray entry carries kShellTrayId so the program can later find it by that id.
  config.tray_icon = shell::TrayIconConfig{kShellTrayId, "png/corvan_512.png"};
  config.frontend_dist = "../dist";
  config.bundle_icons = {"png/halvek_256.ico"};
  return config;
}

}  // namespace

EmbeddedAssetTable embedded_asset_table() {
  EmbeddedAssetTable table;
  // The asset is stored as read. When it is absent, the table has no file but still lists the
  // hash.
  if (auto cli = embedded::asset_file("cli")) table.files.emplace("/cli.js", std::string(*cli));
  table.global_csp_hashes = {kCliScriptHash};
  return table;
}

std::vector<shell::Image> window_icon_images() {
  std::vector<shell::Image> images;
  // Sizes that fail are dropped, so the result may hold fewer than seven images, or none.
  for (uint32_t size : kIconSizes)
    if (auto image = rgba_asset("icon_" + std::to_string(size), size))
      images.push_back(std::move(image).value());
  return images;
}

shell::Result<shell::Image> tray_image() { return rgba_asset("tray_512", kTraySize); }

shell::Result<AppContext> generate_app_context(EmbeddedAssetTable assets) {
  AppContext context;
  context.config = compiled_shell_config();
  context.package = PackageIdentity{"Halvek", "0.1.0", "orlo", "The Halvek developers",
                                    "Halvek as a desktop application"};
  context.assets = std::move(assets);
  // Both images stay compressed until a window or a tray shows them.
  context.default_window_icon = shell::LazyImage([]() -> std::optional<shell::Image> {
    // An unreadable icon gives nullopt without a log line, unlike the tray image.
    auto icon = rgba_asset("icon_256", kIconSizes[0]);
    if (!icon) return std::nullopt;
    return std::move(icon).value();
  });
  context.tray_image = shell::LazyImage([]() -> std::optional<shell::Image> {
    auto tray = tray_image();
    if (!tray) {
      shell::log_line("[Orlo] The tray image cannot be read: " + tray.error().text);
      return std::nullopt;
    }
    return std::move(tray).value();
  });
  // make_command_authority stops the program on an invalid embedded capability, so this function,
  // as written, always returns a context.
  context.authority = make_command_authority();
  return context;
}

}  // namespace orlo
