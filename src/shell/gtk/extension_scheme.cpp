#include "shell/gtk/extension_scheme.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/gtk/extension_registry.hpp"

namespace orlo::shell::gtk {

namespace fs = std::filesystem;

namespace {

// Extension files are small; anything larger is refused rather than read on the UI thread.
constexpr uintmax_t kMaxFileSize = 16 * 1024 * 1024;

std::optional<std::string> read_binary_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string mime_type_for(const std::string& path, const std::string& bytes) {
  gchar* type = g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(bytes.data()),
                                     std::min<size_t>(bytes.size(), 4096), nullptr);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  std::string result = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return result;
}

void finish_with_error(WebKitURISchemeRequest* request, int code, const char* text) {
  GInputStream* stream = g_memory_input_stream_new_from_data(text, strlen(text), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(strlen(text)));
  webkit_uri_scheme_response_set_status(response, code, text);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* registry = static_cast<const ExtensionRegistry*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  std::optional<std::string> file;
  if (uri && g_uri_get_host(uri)) {
    if (auto folder = registry->folder_of(g_uri_get_host(uri))) {
      gchar* path = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
      if (path) file = extension_file(*folder, path);
      g_free(path);
    }
  }
  if (uri) g_uri_unref(uri);
  std::error_code ec;
  if (!file || fs::file_size(*file, ec) > kMaxFileSize || ec)
    return finish_with_error(request, 404, "Not Found");
  auto bytes = read_binary_file(*file);
  if (!bytes) return finish_with_error(request, 404, "Not Found");

  const gsize size = bytes->size();
  GBytes* body = g_bytes_new(bytes->data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, mime_type_for(*file, *bytes).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

std::optional<std::string> extension_file(const std::string& folder, const std::string& path) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path target = fs::canonical(root / fs::path(path).relative_path(), ec);
  if (ec || !fs::is_regular_file(target, ec)) return std::nullopt;
  // Compared after links are resolved, so neither ".." nor a link can reach outside.
  auto inside = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (inside.first != root.end()) return std::nullopt;
  return target.string();
}

void register_extension_scheme(WebKitWebContext* context, const ExtensionRegistry* registry) {
  webkit_web_context_register_uri_scheme(context, kExtensionScheme, handle_request,
                                         const_cast<ExtensionRegistry*>(registry), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kExtensionScheme);
}

}  // namespace orlo::shell::gtk
