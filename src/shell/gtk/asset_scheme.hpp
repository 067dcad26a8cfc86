// The local asset scheme: serves the embedded, Brotli-compressed asset table under
// "orlo://localhost/".
#pragma once

#include <optional>
#include <string>

#include "shell/context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orlo::shell::gtk {

// Registers the scheme on the web context (secure and CORS-enabled), answering from the table.
// The table must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable* table);

// What the scheme answers for a path: the decompressed bytes and their MIME type. Exposed for
// the scheme handler only; kept apart so it has no WebKit types.
struct Asset {
  std::string bytes;
  std::string mime_type;
};
std::optional<Asset> find_asset(const EmbeddedAssetTable& table, const std::string& path);

// The address a local asset path is served under.
std::string asset_url(const std::string& path);

}  // namespace orlo::shell::gtk
