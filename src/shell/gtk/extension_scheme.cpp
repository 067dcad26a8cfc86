#include "shell/gtk/extension_scheme.hpp"

#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/gtk/extension_runtime.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/webext/extension_files.hpp"
#include "shell/webext/manifest.hpp"
#include "shell/webext/match_pattern.hpp"

namespace orlo::shell::gtk {

namespace fs = std::filesystem;

namespace {

void finish_with_text(WebKitURISchemeRequest* request, int code, const char* reason,
                      const std::string& body, const char* type) {
  GRef<GInputStream> stream = adopt_gref(g_memory_input_stream_new_from_data(
      g_strdup(body.c_str()), static_cast<gssize>(body.size()), g_free));
  GRef<WebKitURISchemeResponse> response =
      adopt_gref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), code, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_not_found(WebKitURISchemeRequest* request) {
  finish_with_text(request, 404, "Not Found", "Not Found", "text/plain");
}

// By the file's name: the content is not read here (GLib calls a guess without it uncertain,
// but a name's suffix is what extension files are served by).
std::string mime_type_for(const std::string& path) {
  GOwned<gchar> type(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
  GOwned<gchar> mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  return mime ? mime.get() : "application/octet-stream";
}

// The document that asked, as an address: its Origin header, else its Referer. WebKit sends
// neither with a navigation of the program's own or with an element's load (a script, an
// image), and tells nothing of the frame an element's load comes from: such a request is the
// view's page's own (an "about:" page's is a site's: it runs with its opener's origin), or the
// resource's own when the view has shown nothing yet or is navigating to it. So a page of the
// extension in its own view loads all of its files, while in a frame of a site it loads by
// element only what the site may (its fetches carry a Referer and load everything); what else
// the view holds counts for nothing.
std::string requester_of(WebKitURISchemeRequest* request) {
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    for (const char* name : {"Origin", "Referer"}) {
      const char* value = soup_message_headers_get_one(headers, name);
      if (value && *value && g_strcmp0(value, "null") != 0) return value;
    }
  }
  const char* requested = webkit_uri_scheme_request_get_uri(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!shown || !*shown || g_strcmp0(shown, requested) == 0) return requested;
  return shown;
}

// The file lookup, off the UI thread: the path resolved inside the folder, opened.
struct Lookup {
  std::string folder;
  std::string path;
  bool cross_origin = false;
  // Set by the thread:
  GRef<GInputStream> stream;
  gint64 size = 0;
  std::string type;
};

void look_up(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
  auto* lookup = static_cast<Lookup*>(data);
  auto file = webext::extension_file(lookup->folder, lookup->path);
  std::error_code ec;
  const auto size = file ? fs::file_size(*file, ec) : 0;
  if (!file || ec) {
    g_task_return_boolean(task, FALSE);
    return;
  }
  GRef<GFile> handle = adopt_gref(g_file_new_for_path(file->c_str()));
  GRef<GFileInputStream> stream = adopt_gref(g_file_read(handle.get(), cancellable, nullptr));
  if (!stream) {
    g_task_return_boolean(task, FALSE);
    return;
  }
  lookup->stream = adopt_gref(G_INPUT_STREAM(stream.release()));
  lookup->size = static_cast<gint64>(size);
  lookup->type = mime_type_for(*file);
  g_task_return_boolean(task, TRUE);
}

void on_looked_up(GObject*, GAsyncResult* result, gpointer data) {
  GRef<WebKitURISchemeRequest> request = adopt_gref(static_cast<WebKitURISchemeRequest*>(data));
  auto* lookup = static_cast<Lookup*>(g_task_get_task_data(G_TASK(result)));
  if (!g_task_propagate_boolean(G_TASK(result), nullptr)) {
    finish_not_found(request.get());
    return;
  }
  // The file is read as the page takes it in: by the stream, never whole on this thread.
  GRef<WebKitURISchemeResponse> response =
      adopt_gref(webkit_uri_scheme_response_new(lookup->stream.get(), lookup->size));
  webkit_uri_scheme_response_set_content_type(response.get(), lookup->type.c_str());
  if (lookup->cross_origin) {
    SoupMessageHeaders* raw = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(raw, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), raw);
  }
  webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* runtime = static_cast<const ExtensionRuntime*>(data);
  const std::string address = webkit_uri_scheme_request_get_uri(request);
  auto parts = webext::split_url(address);
  auto folder = parts ? runtime->folder_of(parts->host) : std::nullopt;
  if (!folder) return finish_not_found(request);
  const std::string id = parts->host;
  // The path as the page wrote it, escapes decoded ("%2e%2e" is ".."): the lookup keeps it
  // inside the folder.
  std::string path = address.substr(std::strlen("chrome-extension://") + id.size());
  path = path.substr(0, path.find_first_of("?#"));
  GOwned<gchar> decoded(g_uri_unescape_string(path.c_str(), nullptr));
  if (!decoded) return finish_not_found(request);
  path = decoded.get();

  // Pages of the extension load all of its files; other documents only what it lists as
  // web-accessible for them.
  const std::string requester = requester_of(request);
  auto requester_parts = webext::split_url(requester);
  const bool own =
      requester_parts && requester_parts->scheme == kExtensionScheme && requester_parts->host == id;
  if (!own) {
    const auto* loaded = runtime->loaded(id);
    auto normal = webext::normalize_resource_path(path);
    if (!loaded || !normal || !webext::is_web_accessible(loaded->manifest, *normal, requester))
      return finish_with_text(request, 403, "Forbidden",
                              "This resource of the extension is not web-accessible.",
                              "text/plain");
  }
  if (auto normal = webext::normalize_resource_path(path)) {
    if (auto page = runtime->generated_page(id, *normal))
      return finish_with_text(request, 200, "OK", *page, "text/html");
  }

  auto* lookup = new Lookup{*folder, path, !own, {}, 0, ""};
  // The callback takes over the request's reference; the task keeps itself alive while it runs.
  GRef<GTask> task =
      adopt_gref(g_task_new(nullptr, nullptr, on_looked_up, gref(request).release()));
  g_task_set_task_data(task.get(), lookup,
                       [](gpointer data) { delete static_cast<Lookup*>(data); });
  g_task_run_in_thread(task.get(), look_up);
}

}  // namespace

void register_extension_scheme(WebKitWebContext* context, const ExtensionRuntime* runtime) {
  webkit_web_context_register_uri_scheme(context, kExtensionScheme, handle_request,
                                         const_cast<ExtensionRuntime*>(runtime), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kExtensionScheme);
  // Web-accessible resources may be fetched by the sites that the extension lists.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kExtensionScheme);
}

}  // namespace orlo::shell::gtk
