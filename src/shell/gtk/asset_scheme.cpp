#include "shell/gtk/asset_scheme.hpp"

#include <brotli/decode.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/types.hpp"

namespace orlo::shell::gtk {

namespace {

std::optional<std::string> brotli_decompress(const std::string& input) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string output;
  size_t available_in = input.size();
  auto* next_in = reinterpret_cast<const uint8_t*>(input.data());
  uint8_t buffer[16384];
  BrotliDecoderResult result;
  do {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    output.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return output;
}

std::string mime_type_for(const std::string& path) {
  static const std::pair<const char*, const char*> known[] = {
      {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},          {".json", "application/json"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},    {".wasm", "application/wasm"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"},    {".txt", "text/plain"},
  };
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
  GInputStream* stream = g_memory_input_stream_new_from_data(kText, sizeof kText - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kText - 1);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const EmbeddedAssetTable*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  std::optional<Asset> asset;
  if (uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0) {
    gchar* path = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
    if (path) asset = find_asset(*table, path);
    g_free(path);
  }
  if (uri) g_uri_unref(uri);
  if (!asset) {
    finish_not_found(request);
    return;
  }
  const gsize size = asset->bytes.size();
  GBytes* bytes = g_bytes_new(asset->bytes.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::optional<Asset> find_asset(const EmbeddedAssetTable& table, const std::string& path) {
  std::string key = path.empty() ? "/" : path;
  if (key.front() != '/') key.insert(key.begin(), '/');
  if (key.back() == '/') key += "index.html";
  auto it = table.files.find(key);
  if (it == table.files.end()) return std::nullopt;
  auto bytes = brotli_decompress(it->second);
  if (!bytes) return std::nullopt;
  return Asset{std::move(*bytes), mime_type_for(key)};
}

std::string asset_url(const std::string& path) {
  std::string url = kLocalAssetOrigin;
  if (path.empty() || path.front() != '/') url += '/';
  return url + path;
}

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable* table) {
  webkit_web_context_register_uri_scheme(context, kLocalAssetScheme, handle_request,
                                         const_cast<EmbeddedAssetTable*>(table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalAssetScheme);
}

}  // namespace orlo::shell::gtk
