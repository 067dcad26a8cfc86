/*
 * Serves an embedded table of Brotli-compressed files through a custom URI scheme on a WebKit
 * context. Each request's URI is parsed. Only the host "localhost" is looked up: its unescaped
 * path is normalized, found in the table, decompressed and answered with a MIME type taken from
 * the extension. Any other request gets a plain-text 404. The table pointer is the handler's user
 * data and is never freed by the context.
 */
#include "shell/gtk/asset_scheme.hpp"

#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/brotli.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/log.hpp"
#include "shell/types.hpp"

namespace orlo::shell::gtk {

namespace {

std::string mime_type_for(const std::string& path) {
  static const std::pair<const char*, const char*> known[] = {
      {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},          {".json", "application/json"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},    {".wasm", "application/wasm"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"},    {".txt", "text/plain"},
  };
  // For "/js/App.MJS" the suffix ".MJS" is lowercased to ".mjs", giving "text/javascript". For
  // "/v1.2/file" a slash follows the dot, so the type falls back to octet-stream.
  const auto dot = path.rfind('.');
  if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    std::string extension = path.substr(dot);
    for (auto& c : extension) c = static_cast<char>(g_ascii_tolower(c));
    for (const auto& [suffix, type] : known)
      if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

void finish_not_found(WebKitURISchemeRequest* request) {
  static const char kText[] = "Not Found";
  // `sizeof kText - 1` drops the terminating NUL. The text is static, so the stream needs no
  // destroy function.
  auto stream = adopt_gref(g_memory_input_stream_new_from_data(kText, sizeof kText - 1, nullptr));
  auto response = adopt_gref(webkit_uri_scheme_response_new(stream.get(), sizeof kText - 1));
  webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The asset a request names: only the host "localhost" serves the table.
std::optional<Asset> requested_asset(WebKitURISchemeRequest* request,
                                     const EmbeddedAssetTable& table) {
  auto uri = adopt_gref(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
  // A URI that fails to parse, or names any other host, is answered as not found.
  if (!uri || g_strcmp0(g_uri_get_host(uri.get()), "localhost") != 0) return std::nullopt;
  // The path is percent-decoded before lookup; a null result from decoding is treated as not
  // found.
  GOwned<gchar> path(g_uri_unescape_string(g_uri_get_path(uri.get()), nullptr));
  if (!path) return std::nullopt;
  return find_asset(table, path.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  auto asset = requested_asset(request, *static_cast<const EmbeddedAssetTable*>(data));
  if (!asset) {
    finish_not_found(request);
    return;
  }
  const gsize size = asset->bytes.size();
  // `g_bytes_new` copies the data, so the response does not depend on `asset` outliving this call.
  auto bytes = adopt_gref(g_bytes_new(asset->bytes.data(), size));
  auto stream = adopt_gref(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      adopt_gref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::optional<Asset> find_asset(const EmbeddedAssetTable& table, const std::string& path) {
  // Worked cases: "" becomes "/index.html", "docs/" becomes "/docs/index.html", and "app.js"
  // becomes "/app.js".
  std::string key = path.empty() ? "/" : path;
  if (key.front() != '/') key.insert(key.begin(), '/');
  if (key.back() == '/') key += "index.html";
  auto it = table.files.find(key);
  if (it == table.files.end()) return std::nullopt;
  // Each lookup decompresses the entry again; nothing is cached.
  auto bytes = brotli_decompress(it->second);
  if (!bytes) {
    // A corrupt entry is logged and then answered as not found.
    log_line("[shell] the embedded asset " + key + " cannot be read: " + bytes.error().text);
    return std::nullopt;
  }
  return Asset{std::move(*bytes), mime_type_for(key)};
}

std::string asset_url(const std::string& path) {
  std::string url = kLocalAssetOrigin;
  // For "app.js" a slash is inserted after the origin, and "/app.js" is appended as it is, so
  // exactly one slash joins the two parts.
  if (path.empty() || path.front() != '/') url += '/';
  return url + path;
}

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable* table) {
  // The cast only fits the gpointer user-data slot; the handler reads the table and never changes
  // it. The null destroy function leaves ownership with the caller.
  webkit_web_context_register_uri_scheme(context, kLocalAssetScheme, handle_request,
                                         const_cast<EmbeddedAssetTable*>(table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure and CORS-enabled lets pages served from it be treated as a secure
  // origin and make cross-origin requests to it.
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalAssetScheme);
}

}  // namespace orlo::shell::gtk
