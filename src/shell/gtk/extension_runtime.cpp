/*
 * Runs a profile's browser extensions on WebKitGTK. add loads a folder on a blocking worker and
 * returns to the UI thread, which records the extension, creates its Running state (storage areas,
 * action values, a hidden background view) and publishes the list to the web processes. Every
 * attached view, whether a window tab or a hidden background, sends calls as user messages.
 * on_call checks each call and answer_call routes it to the message router, storage, tabs, action
 * or permissions code, all of which answer once. Events go back through send_event. The weak
 * alive_ pointer lets asynchronous callbacks see that the runtime has been destroyed.
 */
#include "shell/gtk/extension_runtime.hpp"

#include <filesystem>

#include "shell/app.hpp"
#include "shell/gtk/extension_messaging.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/web_extension/extension_protocol.hpp"
#include "shell/json_text.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "shell/url/encoding.hpp"
#include "shell/url/url.hpp"
#include "shell/webext/match_pattern.hpp"

namespace orlo::shell::gtk {

namespace fs = std::filesystem;
namespace protocol = extension_protocol;

namespace {

// The path served for Scripts and ServiceWorker backgrounds; generated_page supplies its HTML.
constexpr const char* kGeneratedBackgroundPage = "_generated_background_page.html";
// The answer that a JavaScript caller reads as `undefined`.
const Json kUndefined = Json(Json::value_t::discarded);

// A discarded value, the runtime's undefined, becomes empty text.
std::string json_text(const Json& value) {
  if (value.is_discarded()) return "";
  // The replace handler substitutes bytes that are not UTF-8, so the dump does not throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A path as an address's path: unreserved characters and "/" stay, the rest is escaped.
std::string escape_path(const std::string& path) {
  // Example: "my file.js" becomes "my%20file.js". Each byte that is not kept becomes % followed by
  // two upper-case hex digits.
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Storage files are the first of their extension's folder.
Status write_with_folder(const std::string& path, std::string_view bytes) {
  // The folder is created first, and its error is returned without writing anything.
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec)
    return Error("cannot create " + fs::path(path).parent_path().string() + ": " + ec.message());
  return write_file_atomically(path, bytes);
}

// The reply travels on the call's own message and carries an ok flag plus text: JSON on success,
// an error message otherwise.
void reply_call(WebKitUserMessage* message, bool ok, const std::string& text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(
                   "orlo-ext:reply", g_variant_new(protocol::kCallReplyFormat, ok, text.c_str())));
}

// Signed and unsigned integers are both accepted. Negative values and anything that is not an
// integer give no id.
std::optional<uint64_t> tab_id_of(const Json& value) {
  if (!value.is_number_integer() && !value.is_number_unsigned()) return std::nullopt;
  const auto id = value.get<int64_t>();
  if (id < 0) return std::nullopt;
  return static_cast<uint64_t>(id);
}

}  // namespace

// One per loaded extension. It is owned by running_, so removing the entry destroys its background
// view.
struct ExtensionRuntime::Running {
  webext::LoadedExtension extension;
  webext::StorageArea local;
  webext::StorageArea sync;
  // Action state by key ("badgeText", "title", "badgeBackgroundColor"): {"global", "tabs"}.
  Json action = Json::object();
  GRef<WebKitWebView> background;
  bool first_run = false;                      // not on the profile's list before this run
  bool announced = false;                      // the background has loaded and heard of its start
  std::vector<std::function<void()>> waiting;  // for the background to load
  // Lets the static load-changed handler, which receives only this Running, reach send_event.
  ExtensionRuntime* runtime = nullptr;

  ~Running() {
    if (background) gtk_widget_destroy(GTK_WIDGET(background.get()));
  }
};

struct ExtensionRuntime::View {
  WebKitWebView* view;  // not owned
  // True for window views, which count as tabs; false for hidden background views.
  bool tab;
};

// registry_ reads profile_folder_, which has already received the moved value. This holds only
// while profile_folder_ is declared before registry_, because members are initialised in
// declaration order.
ExtensionRuntime::ExtensionRuntime(App& app, WebKitWebContext* context,
                                   std::optional<std::string> profile_folder)
    : app_(app),
      context_(context),
      profile_folder_(std::move(profile_folder)),
      writer_(OrderedFileWriter::create(app, write_with_folder)),
      registry_(profile_folder_),
      router_(std::make_unique<MessageRouter>(*this)) {}

// The extensions go first, destroying their background views. The remaining views then lose every
// handler and weak reference whose data is this runtime, so no signal can reach it after
// destruction.
ExtensionRuntime::~ExtensionRuntime() {
  running_.clear();
  for (const auto& view : views_) {
    g_signal_handlers_disconnect_by_data(view->view, this);
    g_object_weak_unref(G_OBJECT(view->view), on_view_gone, this);
  }
}

// --- the profile's extensions ---

void ExtensionRuntime::add(const std::string& folder,
                           std::function<void(Result<std::string>)> done) {
  // The absolute form is computed first, so the same folder always hashes to the same id.
  const std::string absolute = ExtensionRegistry::absolute_folder(folder);
  // Even this error is posted rather than called here, so done always runs later on the UI thread.
  if (!url_detail::is_valid_utf8(absolute)) {
    // Its path could be neither kept in the list nor named to a page.
    app_.post_to_ui_thread([done] { done(Error("the folder's name is not valid UTF-8")); });
    return;
  }
  const std::string id = ExtensionRegistry::id_for(absolute);
  // Whether the extension is new is decided now, from the list as it stands before loading.
  const bool first_run = !registry_.folder_of(id);
  auto local_file = storage_file(id, "local");
  auto sync_file = storage_file(id, "sync");
  // The worker holds weak pointers only. A closed app stops it before it posts, and a destroyed
  // runtime stops the posted step.
  std::weak_ptr<App> weak_app = app_.weak_from_this();
  std::weak_ptr<int> alive = alive_;
  app_.runtime().spawn_blocking(
      [weak_app, alive, this, absolute, id, first_run, local_file, sync_file, done] {
        // The manifest and both storage files are read on the worker, off the UI thread.
        auto loaded = webext::load_extension(absolute, id, webext::user_ui_locale());
        // A missing file, unreadable text or JSON that is not an object all give an empty area.
        auto read_area = [](const std::optional<std::string>& file) {
          if (!file) return Json::object();
          auto text = read_text_file(*file);
          auto items = text ? parse_json(*text) : Result<Json>(Json::object());
          return items && items->is_object() ? std::move(*items) : Json::object();
        };
        Json local = read_area(local_file), sync = read_area(sync_file);
        auto app = weak_app.lock();
        if (!app) return;
        app->post_to_ui_thread([alive, this, loaded = std::move(loaded), local = std::move(local),
                                sync = std::move(sync), first_run, done]() mutable {
          // If the runtime is gone, done is never called.
          if (!alive.lock()) return;
          if (!loaded) {
            done(loaded.error());
            return;
          }
          loaded_extension(std::move(*loaded), std::move(local), std::move(sync), first_run, done);
        });
      });
}

void ExtensionRuntime::loaded_extension(webext::LoadedExtension extension, Json local, Json sync,
                                        bool first_run,
                                        std::function<void(Result<std::string>)> done) {
  const std::string id = extension.id;
  // The id is recorded before text() runs so that the text includes it. A text failure, such as a
  // folder name that is not UTF-8, takes the record back out.
  registry_.record(id, extension.folder);
  auto list = registry_.text();
  if (!list) {
    registry_.remove(id);
    done(list.error());
    return;
  }
  // Adding an id that is already running replaces its Running, which destroys the old background
  // view.
  auto running = std::make_unique<Running>();
  running->extension = std::move(extension);
  (void)running->local.set(local);
  (void)running->sync.set(sync);
  running->first_run = first_run;
  running->runtime = this;
  running_[id] = std::move(running);
  // The extension is published and its background started before the list is saved. A failed save
  // is reported to done, but the extension keeps running.
  publish();
  start_background(*running_[id]);
  // A private profile has no file, so done is posted with the id straight away.
  if (!registry_.file()) {
    app_.post_to_ui_thread([done, id] { done(id); });
    return;
  }
  writer_->write(*registry_.file(), *list, [done, id](Status saved) {
    if (!saved) {
      done(saved.error());
      return;
    }
    done(id);
  });
}

// The extension is stopped before the registry is asked, so an id that is only running also stops.
// An id missing from the list is reported as an error.
void ExtensionRuntime::remove(const std::string& id, std::function<void(Status)> done) {
  running_.erase(id);
  if (!registry_.remove(id)) {
    app_.post_to_ui_thread([done, id] { done(Error("no extension " + id + " in the profile")); });
    return;
  }
  publish();
  auto list = registry_.text();
  // A text failure is reported; without a file there is nothing to write, and the status is ok.
  if (!list || !registry_.file()) {
    Status status = list ? ok() : Status(list.error());
    app_.post_to_ui_thread([done, status] { done(status); });
    return;
  }
  writer_->write(*registry_.file(), *list, std::move(done));
}

const webext::LoadedExtension* ExtensionRuntime::loaded(const std::string& id) const {
  auto it = running_.find(id);
  return it == running_.end() ? nullptr : &it->second->extension;
}

std::optional<std::string> ExtensionRuntime::generated_page(const std::string& id,
                                                            const std::string& path) const {
  const auto* extension = loaded(id);
  // Only the fixed page name is served, and only for Scripts and ServiceWorker backgrounds.
  if (!extension || path != kGeneratedBackgroundPage) return std::nullopt;
  const auto& background = extension->manifest.background;
  if (background.kind != webext::Background::Kind::Scripts &&
      background.kind != webext::Background::Kind::ServiceWorker)
    return std::nullopt;
  // A service worker runs here as the script of a page: the closest WebKitGTK can offer.
  std::string page = "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n";
  // One script tag per manifest script, in manifest order. Each path is escaped and rooted at "/",
  // and type="module" is added when the background asks for modules.
  for (const auto& script : background.scripts)
    page += std::string("<script") + (background.module ? " type=\"module\"" : "") + " src=\"/" +
            escape_path(script) + "\"></script>\n";
  return page;
}

// A None background gets no view. A Page background loads the manifest's page; the other kinds
// load the generated page. The view is created in the runtime's context and attached as a hidden
// view, so it can make calls but never counts as a tab.
void ExtensionRuntime::start_background(Running& running) {
  const auto& extension = running.extension;
  const auto& background = extension.manifest.background;
  std::string page;
  switch (background.kind) {
    case webext::Background::Kind::None:
      return;
    case webext::Background::Kind::Page:
      page = background.page;
      break;
    case webext::Background::Kind::Scripts:
    case webext::Background::Kind::ServiceWorker:
      page = kGeneratedBackgroundPage;
      break;
  }
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
  // The floating reference is sunk and owned by Running, so the view's life ends with the
  // extension.
  running.background = adopt_gref(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  attach_hidden(view);
  // The background hears whether it was just installed once its scripts have run.
  auto on_loaded = +[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer data) {
    auto* running = static_cast<Running*>(data);
    if (event != WEBKIT_LOAD_FINISHED || running->announced) return;
    running->announced = true;
    Json announcement = {{"type", "startup"}};
    if (running->first_run)
      announcement = {{"type", "installed"}, {"details", {{"reason", "install"}}}};
    running->runtime->send_event(loaded, running->extension.id, protocol::kPageKind, -1,
                                 announcement);
    // The queued steps are taken out before they run, so a step that queues again goes onto a
    // fresh list.
    for (auto& step : std::exchange(running->waiting, {})) step();
  };
  // The handler data is the Running itself, which lives as long as this view.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_loaded), &running);
  const std::string address = "chrome-extension://" + extension.id + "/" + escape_path(page);
  webkit_web_view_load_uri(view, address.c_str());
}

void ExtensionRuntime::publish() {
  Json list = Json::array();
  for (const auto& [id, running] : running_) list.push_back(running->extension.web_process_entry());
  const std::string text = json_text(list);
  // The same list becomes the initialisation data for web processes started later...
  webkit_web_context_set_web_extensions_initialization_user_data(
      context_, g_variant_new(protocol::kExtensionsFormat, text.c_str()));
  // ...and is sent to every running web process, so old and new processes see the same extensions.
  webkit_web_context_send_message_to_all_extensions(
      context_, webkit_user_message_new(protocol::kExtensionsMessage,
                                        g_variant_new(protocol::kExtensionsFormat, text.c_str())));
}

// <profile>/extension-storage/<id>/<area>.json; a private profile keeps its storage only in
// memory.
std::optional<std::string> ExtensionRuntime::storage_file(const std::string& id,
                                                          const std::string& area) const {
  if (!profile_folder_) return std::nullopt;
  return (fs::path(*profile_folder_) / "extension-storage" / id / (area + ".json")).string();
}

// --- views ---

void ExtensionRuntime::attach_window(GtkShellWindow& window) {
  // A window without a view is skipped. The tab's address, title and load status are forwarded to
  // tab_changed as tabs-updated changes.
  WebKitWebView* view = window.view();
  if (!view) return;
  attach(view, true);
  auto on_uri = +[](WebKitWebView* tab, GParamSpec*, gpointer self) {
    const char* uri = webkit_web_view_get_uri(tab);
    static_cast<ExtensionRuntime*>(self)->tab_changed(tab, {{"url", uri ? uri : ""}});
  };
  auto on_title = +[](WebKitWebView* tab, GParamSpec*, gpointer self) {
    const char* title = webkit_web_view_get_title(tab);
    static_cast<ExtensionRuntime*>(self)->tab_changed(tab, {{"title", title ? title : ""}});
  };
  // Only the start and end of a load change the tab's status.
  auto on_load = +[](WebKitWebView* tab, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_STARTED)
      static_cast<ExtensionRuntime*>(self)->tab_changed(tab, {{"status", "loading"}});
    else if (event == WEBKIT_LOAD_FINISHED)
      static_cast<ExtensionRuntime*>(self)->tab_changed(tab, {{"status", "complete"}});
  };
  // Every handler's data is this runtime, which is what the destructor disconnects by.
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri), this);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), this);
}

void ExtensionRuntime::attach_hidden(WebKitWebView* view) { attach(view, false); }

// Every attached view receives calls through its user messages and is forgotten through a weak
// reference when it is finalized.
void ExtensionRuntime::attach(WebKitWebView* view, bool tab) {
  views_.push_back(std::make_unique<View>(View{view, tab}));
  // FALSE for a message that is not a call, so other user-message handlers on the view can still
  // take it.
  auto on_message = +[](WebKitWebView* source, WebKitUserMessage* message, gpointer self) {
    return static_cast<ExtensionRuntime*>(self)->on_call(source, message) ? TRUE : FALSE;
  };
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), this);
  g_object_weak_ref(G_OBJECT(view), on_view_gone, this);
}

// The object is being finalized, so the pointer is used only to compare.
void ExtensionRuntime::on_view_gone(gpointer self, GObject* view) {
  static_cast<ExtensionRuntime*>(self)->forget_view(reinterpret_cast<WebKitWebView*>(view));
}

// The view's entry is removed and its ends of ports are let go.
void ExtensionRuntime::forget_view(WebKitWebView* view) {
  std::erase_if(views_, [view](const auto& entry) { return entry->view == view; });
  router_->view_gone(view);
}

void ExtensionRuntime::when_background_ready(const std::string& extension_id,
                                             std::function<void()> step) {
  auto it = running_.find(extension_id);
  // The step runs at once when the extension is not running, has no background, or has already
  // been announced; otherwise it waits for the first finished load.
  if (it == running_.end() || !it->second->background || it->second->announced) return step();
  it->second->waiting.push_back(std::move(step));
}

// Tabs come first and hidden views after, each group in the order it was attached.
std::vector<WebKitWebView*> ExtensionRuntime::views() const {
  std::vector<WebKitWebView*> out;
  for (bool tabs : {true, false})
    for (const auto& entry : views_)
      if (entry->tab == tabs) out.push_back(entry->view);
  return out;
}

// A tab's id is its WebKit page id; hidden views never match.
WebKitWebView* ExtensionRuntime::tab_view(uint64_t tab_id) const {
  for (const auto& entry : views_)
    if (entry->tab && webkit_web_view_get_page_id(entry->view) == tab_id) return entry->view;
  return nullptr;
}

void ExtensionRuntime::send_event(WebKitWebView* view, const std::string& extension_id,
                                  const char* kind, int64_t frame, const Json& event,
                                  std::function<void(Json)> done) {
  const std::string text = json_text(event);
  GVariant* parameters = g_variant_new(protocol::kEventFormat, extension_id.c_str(), kind,
                                       static_cast<gint64>(frame), text.c_str());
  // Without a callback nothing is allocated. The reply callback then receives null and does
  // nothing.
  auto* pending = done ? new std::function<void(Json)>(std::move(done)) : nullptr;
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(protocol::kEventMessage, parameters), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Json)>> done(
            static_cast<std::function<void(Json)>*>(data));
        GErrorHolder error;
        GRef<WebKitUserMessage> reply = adopt_gref(webkit_web_view_send_message_to_page_finish(
            WEBKIT_WEB_VIEW(source), result, error.out()));
        Json answer = Json::object();
        // A failed send leaves the answer as an empty object, and done still receives it; the
        // message router counts that as a reply.
        if (reply) {
          GVariant* parameters = webkit_user_message_get_parameters(reply.get());
          const char* text = "{}";
          if (parameters &&
              g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kEventReplyFormat)))
            g_variant_get(parameters, "(&s)", &text);
          answer = parse_json(text).value_or(Json::object());
          // A reply that does not parse, or is not an object, becomes an empty object.
          if (!answer.is_object()) answer = Json::object();
        }
        if (done && *done) (*done)(answer);
      },
      pending);
}

// --- tabs ---

Json ExtensionRuntime::tab_of(WebKitWebView* view, const std::string& extension_id) const {
  // Each window is its own single-tab window, so the tab id, window id and page id coincide, the
  // index is 0 and the tab is always active.
  const uint64_t id = webkit_web_view_get_page_id(view);
  Json tab = {{"id", id},
              {"windowId", id},
              {"index", 0},
              {"active", true},
              {"highlighted", true},
              {"pinned", false},
              {"incognito", webkit_web_context_is_ephemeral(context_) != FALSE},
              {"status", webkit_web_view_is_loading(view) ? "loading" : "complete"}};
  const char* uri = webkit_web_view_get_uri(view);
  const std::string url = uri ? uri : "";
  // Address and title only for an extension allowed to see them.
  const auto* extension = loaded(extension_id);
  // An unknown extension gets a tab without its address or title.
  if (!extension) return tab;
  // Either the "tabs" permission or a host permission matching the address reveals the URL and
  // title.
  const bool allowed = extension->has_permission("tabs") ||
                       webext::MatchPatternSet(extension->manifest.host_permissions).matches(url);
  if (allowed) {
    const char* title = webkit_web_view_get_title(view);
    tab["url"] = url;
    tab["title"] = title ? title : "";
  }
  return tab;
}

void ExtensionRuntime::tab_changed(WebKitWebView* view, Json change) {
  const uint64_t id = webkit_web_view_get_page_id(view);
  for (const auto& [extension_id, running] : running_) {
    Json tab = tab_of(view, extension_id);
    Json seen = Json::object();
    // Status always passes. Address and title pass only where tab_of revealed them to this
    // extension.
    for (const auto& [key, value] : change.items())
      if (key == "status" || tab.contains(key)) seen[key] = value;
    // An extension allowed none of the changes hears nothing.
    if (seen.empty()) continue;
    const Json event = {
        {"type", "tabs-updated"}, {"tabId", id}, {"changeInfo", seen}, {"tab", tab}};
    // The event goes to every view, tabs and backgrounds, as a page-kind event for all frames.
    for (WebKitWebView* target : views())
      send_event(target, extension_id, protocol::kPageKind, -1, event);
  }
}

Json ExtensionRuntime::sender_of(const ExtensionCaller& caller) const {
  Json sender = {{"id", caller.extension_id},
                 {"url", caller.url},
                 {"frameId", caller.main_frame ? 0 : caller.frame_id}};
  if (auto parts = webext::split_url(caller.url))
    sender["origin"] = parts->scheme + "://" + parts->host +
                       (parts->port ? ":" + std::to_string(*parts->port) : "");
  // A tab caller also gets its tab; a background or other hidden page does not.
  for (const auto& entry : views_)
    if (entry->view == caller.view && entry->tab)
      sender["tab"] = tab_of(caller.view, caller.extension_id);
  return sender;
}

Result<Json> ExtensionRuntime::tabs_query(const ExtensionCaller& caller, const Json& query) const {
  if (!query.is_object()) return Error("the query must be an object");
  // The current window: the caller's own, else the focused one, else the first.
  WebKitWebView* current = nullptr;
  std::vector<WebKitWebView*> tabs;
  for (const auto& entry : views_)
    if (entry->tab) tabs.push_back(entry->view);
  for (WebKitWebView* tab : tabs)
    if (tab == caller.view) current = tab;
  if (!current)
    for (WebKitWebView* tab : tabs) {
      GtkShellWindow* window = GtkShellWindow::of_view(tab);
      // If several windows report being active, the last one in the list wins.
      if (window && window->native_window() && gtk_window_is_active(window->native_window()))
        current = tab;
    }
  // With no caller tab and no active window, the first tab is current.
  if (!current && !tabs.empty()) current = tabs.front();

  // url may be a string or an array; non-string entries are ignored. Without url there is no
  // address filter.
  std::optional<webext::MatchPatternSet> urls;
  if (auto it = query.find("url"); it != query.end()) {
    std::vector<std::string> texts;
    if (it->is_string()) texts.push_back(it->get<std::string>());
    if (it->is_array())
      for (const auto& text : *it)
        if (text.is_string()) texts.push_back(text.get<std::string>());
    urls.emplace(texts);
  }
  auto wanted = [&](WebKitWebView* view, const Json& tab) {
    // Every tab is active, so active:false matches nothing.
    if (query.value("active", true) == false) return false;
    for (const char* key : {"currentWindow", "lastFocusedWindow"})
      if (auto it = query.find(key);
          it != query.end() && it->is_boolean() && it->get<bool>() != (view == current))
        return false;
    if (auto it = query.find("windowId"); it != query.end() && it->is_number_integer()) {
      const int64_t window_id = it->get<int64_t>();
      // -2 names the current window.
      if (window_id == -2 ? view != current : tab["windowId"] != window_id) return false;
    }
    // Compared as JSON values, so only "loading" or "complete" can ever match.
    if (auto it = query.find("status"); it != query.end() && *it != tab["status"]) return false;
    // A tab whose address is hidden from the extension never matches a url query.
    if (urls && (!tab.contains("url") || !urls->matches(tab["url"].get<std::string>())))
      return false;
    // The title test comes last, and its result is the answer.
    if (auto it = query.find("title"); it != query.end() && it->is_string())
      return tab.contains("title") &&
             webext::glob_matches(it->get<std::string>(), tab["title"].get<std::string>());
    return true;
  };
  Json found = Json::array();
  for (WebKitWebView* view : tabs)
    if (Json tab = tab_of(view, caller.extension_id); wanted(view, tab)) found.push_back(tab);
  return found;
}

void ExtensionRuntime::tabs_create(const ExtensionCaller& caller, const Json& properties,
                                   std::function<void(Result<Json>)> answer) {
  if (!properties.is_object() || !properties.contains("url") || !properties["url"].is_string()) {
    answer(Error("tabs.create needs a url"));
    return;
  }
  std::string url = properties["url"].get<std::string>();
  // A relative address names a page of the extension.
  if (!webext::split_url(url))
    url = "chrome-extension://" + caller.extension_id + "/" +
          (url.starts_with("/") ? url.substr(1) : url);
  auto address = Url::parse(url);
  if (!address) {
    answer(Error("tabs.create: invalid url " + url));
    return;
  }
  // All the checks below use the normalised address.
  url = address->href();
  // An extension opens its own pages and the sites it may reach, never another extension's
  // pages (they would run with that extension's storage) or an address it has no right to.
  const auto* extension = loaded(caller.extension_id);
  const std::string scheme = address->scheme();
  const bool own_page = scheme == kExtensionScheme && address->hostname() == caller.extension_id;
  const bool permitted_site =
      (scheme == "http" || scheme == "https") && extension &&
      webext::MatchPatternSet(extension->manifest.host_permissions).matches(url);
  if (!own_page && !permitted_site) {
    answer(Error("tabs.create: the extension may not open " + url));
    return;
  }
  if (!app_.extension_requests.open_tab) {
    answer(Error("this program opens no tabs for extensions"));
    return;
  }
  // The program's open_tab callback may answer later; a runtime destroyed by then answers nothing.
  std::weak_ptr<int> alive = alive_;
  const std::string id = caller.extension_id;
  app_.extension_requests.open_tab(
      id, url, [this, alive, id, answer](Result<std::optional<std::string>> opened) {
        if (!alive.lock()) return;
        if (!opened) {
          answer(opened.error());
          return;
        }
        // Elsewhere (the system browser): no tab of this program shows it.
        if (!*opened) {
          answer(Json());
          return;
        }
        // A window that is not a GTK shell window, or has no view, answers null, just as an
        // address opened elsewhere does.
        auto window = app_.find_window(**opened);
        auto* shell_window = window ? dynamic_cast<GtkShellWindow*>(window.get()) : nullptr;
        answer(shell_window && shell_window->view() ? tab_of(shell_window->view(), id) : Json());
      });
}

// --- calls ---

bool ExtensionRuntime::on_call(WebKitWebView* view, WebKitUserMessage* message) {
  // Other messages are not claimed, so other handlers still see them.
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::kCallMessage) != 0) return false;
  // The message is referenced so that an answer arriving after this returns can still reply on it.
  GRef<WebKitUserMessage> held = gref(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kCallFormat))) {
    reply_call(message, false, "malformed extension call");
    return true;
  }
  const char *extension_id = "", *kind = "", *url = "", *method = "", *args_text = "";
  guint64 frame_id = 0;
  gboolean main_frame = FALSE;
  // The "&s" fields borrow from parameters, which stay alive while message is held. The order is
  // extension id, kind, frame id, main-frame flag, URL, method and arguments.
  g_variant_get(parameters, "(&s&stb&s&s&s)", &extension_id, &kind, &frame_id, &main_frame, &url,
                &method, &args_text);
  ExtensionCaller caller{
      view,     extension_id,        g_strcmp0(kind, protocol::kContentKind) == 0,
      frame_id, main_frame != FALSE, url};
  auto args = parse_json(args_text);
  auto* running =
      running_.contains(caller.extension_id) ? running_[caller.extension_id].get() : nullptr;
  std::string refused;
  // The checks run in order: the extension must be running; a page caller must sit at its own
  // extension's address; a content caller's extension must declare content scripts; the arguments
  // must parse.
  if (!running)
    refused = "the extension is not running";
  else if (!caller.content &&
           !caller.url.starts_with("chrome-extension://" + caller.extension_id + "/"))
    refused = "the calling page is not the extension's";
  else if (caller.content && running->extension.manifest.content_scripts.empty())
    refused = "the extension has no content scripts";
  else if (!args)
    refused = "malformed arguments: " + args.error().text;
  if (!refused.empty()) {
    reply_call(message, false, refused);
    return true;
  }
  // Each call is answered exactly once through this reply.
  answer_call(caller, method, *args, [held](Result<Json> answer) {
    if (answer)
      reply_call(held.get(), true, json_text(*answer));
    else
      reply_call(held.get(), false, answer.error().text);
  });
  return true;
}

void ExtensionRuntime::answer_call(const ExtensionCaller& caller, const std::string& method,
                                   const Json& args, std::function<void(Result<Json>)> answer) {
  const auto* extension = loaded(caller.extension_id);
  // Content scripts may use only runtime, port and storage calls, and never
  // runtime.openOptionsPage.
  const bool page_only = !method.starts_with("runtime.") && !method.starts_with("port.") &&
                         !method.starts_with("storage.");
  if (caller.content && (page_only || method == "runtime.openOptionsPage")) {
    answer(Error(method + " is not available to content scripts"));
    return;
  }
  if (method == "runtime.sendMessage")
    return router_->send_message(caller, args.value("message", Json()), answer);
  // runtime.connect leaves tab null, which reaches the extension's pages. tabs.connect needs a
  // known tab id. The frame defaults to -1, all frames.
  if (method == "runtime.connect" || method == "tabs.connect") {
    WebKitWebView* tab = nullptr;
    if (method == "tabs.connect") {
      auto id = tab_id_of(args.value("tabId", Json()));
      tab = id ? tab_view(*id) : nullptr;
      if (!tab) return answer(Error("No tab with id: " + args.value("tabId", Json()).dump() + "."));
    }
    const int64_t frame = args.contains("frameId") && args["frameId"].is_number_integer()
                              ? args["frameId"].get<int64_t>()
                              : -1;
    return router_->connect(caller, args.value("port", ""), args.value("name", ""), tab, frame,
                            answer);
  }
  // Posts and disconnects are answered undefined at once, whether or not the port exists.
  if (method == "port.post") {
    router_->post(caller, args.value("port", ""), args.value("side", ""),
                  args.value("message", Json()));
    return answer(kUndefined);
  }
  if (method == "port.disconnect") {
    router_->disconnect(caller, args.value("port", ""), args.value("side", ""));
    return answer(kUndefined);
  }
  if (method == "runtime.openOptionsPage") {
    // extension is not null here, because on_call refused calls from extensions that are not
    // running.
    if (!extension->manifest.options_page)
      return answer(Error("Could not create an options page."));
    if (!app_.extension_requests.open_options_page)
      return answer(Error("this program opens no options pages"));
    // The program's callback answers synchronously.
    auto opened = app_.extension_requests.open_options_page(caller.extension_id);
    return answer(opened ? Result<Json>(kUndefined) : Result<Json>(opened.error()));
  }
  if (method.starts_with("storage.")) return answer(storage_call(caller, method, args));
  if (method == "tabs.query")
    return answer(tabs_query(caller, args.value("query", Json::object())));
  if (method == "tabs.get") {
    auto id = tab_id_of(args.value("tabId", Json()));
    WebKitWebView* tab = id ? tab_view(*id) : nullptr;
    if (!tab) return answer(Error("No tab with id: " + args.value("tabId", Json()).dump() + "."));
    return answer(tab_of(tab, caller.extension_id));
  }
  if (method == "tabs.create")
    return tabs_create(caller, args.value("properties", Json::object()), answer);
  if (method == "tabs.sendMessage") {
    auto id = tab_id_of(args.value("tabId", Json()));
    WebKitWebView* tab = id ? tab_view(*id) : nullptr;
    // The same text as the router's no-receiver error.
    if (!tab) return answer(Error("Could not establish connection. Receiving end does not exist."));
    const Json options = args.value("options", Json::object());
    const int64_t frame =
        options.is_object() && options.contains("frameId") && options["frameId"].is_number_integer()
            ? options["frameId"].get<int64_t>()
            : -1;
    return router_->send_to_tab(caller, tab, frame, args.value("message", Json()), answer);
  }
  if (method.starts_with("action.")) return answer(action_call(caller.extension_id, method, args));
  if (method.starts_with("permissions."))
    return answer(permissions_call(caller.extension_id, method, args));
  answer(Error("unknown extension call " + method));
}

// running_.at cannot miss, because on_call checked that the extension runs.
Result<Json> ExtensionRuntime::storage_call(const ExtensionCaller& caller,
                                            const std::string& method, const Json& args) {
  Running& running = *running_.at(caller.extension_id);
  if (!running.extension.has_permission("storage"))
    return Error("the extension has no storage permission");
  const std::string area_name = args.value("area", "");
  // Only "local" and "sync" exist; a missing area name is refused too.
  if (area_name != "local" && area_name != "sync") return Error("no storage area " + area_name);
  webext::StorageArea& area = area_name == "local" ? running.local : running.sync;
  // A read returns the area's answer directly and causes no write or event.
  if (method == "storage.get") return area.get(args.value("keys", Json()));
  Result<Json> changes = Error("unknown storage call " + method);
  if (method == "storage.set") changes = area.set(args.value("items", Json()));
  if (method == "storage.remove") changes = area.remove(args.value("keys", Json()));
  if (method == "storage.clear") changes = area.clear();
  // A failed change is reported, and nothing is written or announced.
  if (!changes) return changes.error();
  // A change that altered nothing is neither written nor announced.
  if (changes->empty()) return kUndefined;
  // Written whole, off the UI thread; the contexts hear of the change at once.
  if (auto file = storage_file(caller.extension_id, area_name))
    writer_->write(*file, area.save(), [id = caller.extension_id](Status written) {
      // A failed write is only logged; the area in memory has already changed and keeps its new
      // values.
      if (!written)
        log_line("[shell] the storage of the extension " + id +
                 " was not written: " + written.error().text);
    });
  const Json event = {{"type", "storage-changed"}, {"area", area_name}, {"changes", *changes}};
  // Every view hears the change, the caller's included, with no kind and for all frames.
  for (WebKitWebView* view : views()) send_event(view, caller.extension_id, "", -1, event);
  return kUndefined;
}

// Each key keeps a global value and per-tab values. A get looks at the tab, then the global value,
// then the defaults. Example: title "A" set globally and "B" for tab 7; a get for tab 7 gives "B"
// and a get for tab 8 gives "A".
Result<Json> ExtensionRuntime::action_call(const std::string& id, const std::string& method,
                                           const Json& args) {
  Running& running = *running_.at(id);
  const auto& manifest = running.extension.manifest;
  // Manifest version 3 needs "action"; earlier versions need "browser_action".
  if (!(manifest.manifest_version >= 3 ? manifest.has_action : manifest.has_browser_action))
    return Error("the extension has no action");
  const std::string key = args.value("key", "");
  const Json details = args.value("details", Json::object());
  if (!details.is_object()) return Error("the details must be an object");
  // The name of the details field each key reads: badgeText from text, title from title,
  // badgeBackgroundColor from color.
  static const std::map<std::string, std::string> kValueOf = {
      {"badgeText", "text"}, {"title", "title"}, {"badgeBackgroundColor", "color"}};
  auto value_key = kValueOf.find(key);
  if (value_key == kValueOf.end()) return Error("unknown action value " + key);
  Json& slot = running.action[key];
  // The slot is created on first use, even for a get.
  if (!slot.is_object()) slot = {{"tabs", Json::object()}};
  const Json tab = details.value("tabId", Json());
  // Only an integer tabId makes the value per-tab; any other tabId means global.
  const std::string tab_key = tab.is_number_integer() ? std::to_string(tab.get<int64_t>()) : "";

  if (method == "action.set") {
    // A set must carry the key's field, even when its value is null.
    if (!details.contains(value_key->second)) return Error("missing " + value_key->second);
    const Json value = details[value_key->second];
    if (tab_key.empty())
      slot["global"] = value;
    else
      slot["tabs"][tab_key] = value;
    return kUndefined;
  }
  if (!tab_key.empty() && slot["tabs"].contains(tab_key)) return slot["tabs"][tab_key];
  if (slot.contains("global")) return slot["global"];
  // Nothing set: the manifest's title, an empty badge, a transparent badge colour.
  if (key == "title") {
    const Json action = manifest.raw.value(
        manifest.manifest_version >= 3 ? "action" : "browser_action", Json::object());
    if (action.is_object() && action.contains("default_title") &&
        action["default_title"].is_string())
      return action["default_title"];
    return manifest.name;
  }
  if (key == "badgeText") return "";
  // The default badge colour is four zeros, a transparent RGBA.
  return Json::array({0, 0, 0, 0});
}

Result<Json> ExtensionRuntime::permissions_call(const std::string& id, const std::string& method,
                                                const Json& args) const {
  const auto& extension = *loaded(id);
  // Content script match patterns count as granted hosts alongside the host permissions.
  std::vector<std::string> hosts = extension.manifest.host_permissions;
  for (const auto& script : extension.manifest.content_scripts)
    hosts.insert(hosts.end(), script.matches.begin(), script.matches.end());
  if (method == "permissions.getAll")
    return Json{{"permissions", extension.manifest.api_permissions}, {"origins", hosts}};
  if (method != "permissions.contains") return Error("unknown permissions call " + method);
  const Json asked = args.value("permissions", Json::object());
  if (!asked.is_object()) return Error("the permissions must be an object");
  // The first permission the extension lacks gives false, but a name that is not a string is an
  // error.
  for (const auto& name : asked.value("permissions", Json::array())) {
    if (!name.is_string()) return Error("a permission must be a string");
    if (!extension.has_permission(name.get<std::string>())) return false;
  }
  // Every asked origin must parse as a match pattern and be covered by the granted set; otherwise
  // the answer is an error or false.
  const webext::MatchPatternSet granted(hosts);
  for (const auto& origin : asked.value("origins", Json::array())) {
    auto pattern =
        origin.is_string() ? webext::MatchPattern::parse(origin.get<std::string>()) : std::nullopt;
    if (!pattern) return Error("Invalid value for origin pattern " + origin.dump());
    if (!granted.covers(*pattern)) return false;
  }
  return true;
}

}  // namespace orlo::shell::gtk
