// The extension runtime of one web profile: what WebView2 gives a profile's browser
// extensions, built from WebKitGTK's parts. It keeps the profile's extension list, loads each
// added extension (manifest, content scripts, messages, storage) off the UI thread, hands the
// content scripts to every web process (which runs them in one isolated script world per
// extension), starts the extension's background page in a hidden web view, and answers the
// calls of the `chrome` object of extension pages and content scripts: runtime messages and
// ports, storage, tabs of the program's own windows, action state and permissions. UI thread
// only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/extension_registry.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/json.hpp"
#include "shell/ordered_writes.hpp"
#include "shell/result.hpp"
#include "shell/webext/extension_files.hpp"
#include "shell/webext/storage_area.hpp"

namespace orlo::shell {
class App;
}

namespace orlo::shell::gtk {

class GtkShellWindow;
class MessageRouter;

// Where a call came from, as the web-process extension stamped it.
struct ExtensionCaller {
  WebKitWebView* view = nullptr;
  std::string extension_id;
  bool content = false;  // a content script, else one of the extension's pages
  uint64_t frame_id = 0;
  bool main_frame = false;
  std::string url;  // of the calling document, fixed when its context was installed
};

class ExtensionRuntime {
 public:
  // `profile_folder` unset (a private profile): the list and the storage stay in memory.
  ExtensionRuntime(App& app, WebKitWebContext* context, std::optional<std::string> profile_folder);
  ~ExtensionRuntime();
  ExtensionRuntime(const ExtensionRuntime&) = delete;
  ExtensionRuntime& operator=(const ExtensionRuntime&) = delete;

  // --- the profile's extensions (WebView2's add, list and remove) ---
  // Reads the extension off the UI thread, records it and starts it; `done` gets its id once
  // the profile's list holds it.
  void add(const std::string& folder, std::function<void(Result<std::string>)> done);
  std::vector<std::string> ids() const { return registry_.ids(); }
  // Stops the extension and takes it off the list; `done` once the list is saved.
  void remove(const std::string& id, std::function<void(Status)> done);

  // --- what the chrome-extension scheme serves ---
  // The folder an id serves files from (also for an extension of the list not loaded in this
  // run).
  std::optional<std::string> folder_of(const std::string& id) const {
    return registry_.folder_of(id);
  }
  // The loaded extension, or null.
  const webext::LoadedExtension* loaded(const std::string& id) const;
  // A page the runtime makes for an extension (the page that runs its background scripts).
  std::optional<std::string> generated_page(const std::string& id, const std::string& path) const;

  // --- the views of the profile ---
  // A window's view: a tab for the extensions, and a place their contexts call from.
  void attach_window(GtkShellWindow& window);
  // A hidden view (settings pages): contexts call from it; it is no tab.
  void attach_hidden(WebKitWebView* view);

  // --- for the message router ---
  // Sends an event to the contexts of an extension in a view; `done` (optional) gets the
  // page's answer as JSON ({} when the page could not answer).
  void send_event(WebKitWebView* view, const std::string& extension_id, const char* kind,
                  int64_t frame, const Json& event, std::function<void(Json)> done = {});
  // Runs the step once the extension's background page has loaded (at once when it has, or
  // when there is none): a message to the extension's pages waits for its background.
  void when_background_ready(const std::string& extension_id, std::function<void()> step);
  // Every attached view, windows first.
  std::vector<WebKitWebView*> views() const;
  // The view of a tab id, or null.
  WebKitWebView* tab_view(uint64_t tab_id) const;
  // The `sender` of a call (with its tab when it comes from a window).
  Json sender_of(const ExtensionCaller& caller) const;

 private:
  struct Running;
  struct View;

  bool on_call(WebKitWebView* view, WebKitUserMessage* message);
  void answer_call(const ExtensionCaller& caller, const std::string& method, const Json& args,
                   std::function<void(Result<Json>)> answer);
  Result<Json> storage_call(const ExtensionCaller& caller, const std::string& method,
                            const Json& args);
  Result<Json> action_call(const std::string& id, const std::string& method, const Json& args);
  Result<Json> permissions_call(const std::string& id, const std::string& method,
                                const Json& args) const;
  Result<Json> tabs_query(const ExtensionCaller& caller, const Json& query) const;
  void tabs_create(const ExtensionCaller& caller, const Json& properties,
                   std::function<void(Result<Json>)> answer);

  Json tab_of(WebKitWebView* view, const std::string& extension_id) const;
  void tab_changed(WebKitWebView* view, Json change);
  void loaded_extension(webext::LoadedExtension extension, Json local, Json sync, bool first_run,
                        std::function<void(Result<std::string>)> done);
  void start_background(Running& running);
  void publish();
  std::optional<std::string> storage_file(const std::string& id, const std::string& area) const;
  void attach(WebKitWebView* view, bool tab);
  void forget_view(WebKitWebView* view);
  static void on_view_gone(gpointer self, GObject* view);

  App& app_;
  WebKitWebContext* context_;  // not owned: the profile owns the runtime
  std::optional<std::string> profile_folder_;
  std::shared_ptr<OrderedFileWriter> writer_;
  ExtensionRegistry registry_;
  std::map<std::string, std::unique_ptr<Running>> running_;  // loaded in this run, by id
  std::vector<std::unique_ptr<View>> views_;
  std::unique_ptr<MessageRouter> router_;
  // Completions that come back from other threads or later check it before touching `this`.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orlo::shell::gtk
