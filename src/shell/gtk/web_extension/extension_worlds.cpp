// The web-process side of the extension runtime: content scripts in one isolated script world
// per extension, and the `chrome` object of those worlds and of the extension's own pages. It
// talks to the UI process with messages of its own (extension_protocol.hpp) and never touches
// the command channel, so no extension context can call the program's commands.
#include <jsc/jsc.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/web_extension/extension_protocol.hpp"
#include "shell/json.hpp"
#include "shell/json_text.hpp"
#include "shell/webext/locale_messages.hpp"
#include "shell/webext/match_pattern.hpp"

namespace orlo::embedded {
// The source of the API installer script that install evaluates in every extension context.
std::string_view extension_api_js();
}

namespace orlo::shell::gtk {
void install_extension_worlds(WebKitWebExtension* extension, GVariant* user_data);
}

namespace {

using orlo::shell::Json;
using orlo::shell::parse_json;
using orlo::shell::gtk::adopt_gref;
using orlo::shell::gtk::GErrorHolder;
using orlo::shell::gtk::GOwned;
using orlo::shell::gtk::GRef;
using orlo::shell::gtk::gref;
using namespace orlo::shell::webext;
namespace protocol = orlo::shell::gtk::extension_protocol;

// Includes "://" so the starts_with test below only matches the scheme itself.
constexpr const char* kExtensionScheme = "chrome-extension://";

// When a content script runs: document_start, document_end or document_idle.
enum class Stage { Start, End, Idle };

// A content script file with its source text, evaluated in the extension's world at its stage.
struct ScriptFile {
  std::string url;  // chrome-extension://ID/path, for error messages and stack traces
  std::string source;
};

// One contentScripts entry: matches and exclude pick the frames, run_at picks the stage, and
// all_frames lets it into subframes.
struct ScriptSet {
  MatchPatternSet matches;
  MatchPatternSet exclude;
  Stage run_at = Stage::Idle;
  bool all_frames = false;
  std::vector<ScriptFile> js;
  std::vector<std::string> css;
};

// Held through shared pointers, so an Injection keeps its extension even after set_extensions
// replaces the map.
struct Extension {
  std::string id;
  Json info;  // what the API script gets: id, manifest, uiLanguage, storage, action
  Json catalogue;
  Json predefined;
  std::vector<ScriptSet> scripts;
};

// One installed `chrome` object: the dispatcher of a document's context in one world.
struct Context {
  // Contexts are removed by forget_frame when the frame clears its window object or is finalized.
  WebKitFrame* frame;  // not owned: contexts of a frame go with it
  uint64_t page_id;
  std::string extension_id;
  bool content;
  // Called once per event with the event text and the delivery id; it returns an outcome string.
  GRef<JSCValue> dispatch;
};

// A "message" event waiting for the first answer, or for every context to pass on it.
struct Delivery {
  // Kept referenced until a reply is sent, so the UI process's pending request can still be
  // answered later.
  GRef<WebKitUserMessage> message;
  // Counts the contexts whose dispatcher returned anything other than "none".
  size_t receivers = 0;
  // Contexts that said "pending" and may still respond; a context leaves this set when its frame
  // goes.
  std::set<const Context*> waiting;
  bool replied = false;
};

class Worlds;

// What a context's native functions know of it. Shared by the functions of one context.
struct Binding {
  Worlds* worlds;
  // Held weakly, so a call made after the page is gone is rejected instead of reaching a finalized
  // page.
  GWeakRef page;
  GRef<WebKitFrame> frame;
  std::string extension_id;
  bool content;
  bool main_frame;
  std::string url;  // fixed when the context is installed
  ~Binding() { g_weak_ref_clear(&page); }
};

// The document-start, end and idle stages of one frame's content scripts.
struct Injection {
  Worlds* worlds;
  std::shared_ptr<const Extension> extension;
  std::vector<const ScriptSet*> sets;
  GRef<WebKitFrame> frame;
  // The stages already run for this frame; each stage runs at most once.
  std::set<Stage> ran;
};

// Every event reply is a new message carrying a single JSON text, as kEventReplyFormat says.
void reply_text(WebKitUserMessage* message, const std::string& text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new("orlo-ext:reply",
                                       g_variant_new(protocol::kEventReplyFormat, text.c_str())));
}

// Printing clears the exception, so the next evaluation in the same context does not see a stale
// one.
void report_exception(JSCContext* context, const std::string& where) {
  JSCException* exception = jsc_context_get_exception(context);
  if (!exception) return;
  GOwned<gchar> report(jsc_exception_report(exception));
  g_printerr("[extension] %s: %s\n", where.c_str(), report ? report.get() : "an exception");
  jsc_context_clear_exception(context);
}

class Worlds {
 public:
  // Builds the new map and then swaps it in. Text that is not a JSON array leaves no extensions,
  // entries without a string id are skipped, and a repeated id keeps the later entry.
  void set_extensions(const std::string& text) {
    auto list = parse_json(text);
    std::map<std::string, std::shared_ptr<const Extension>> next;
    if (list && list->is_array())
      for (const auto& item : *list)
        if (auto extension = read_extension(item)) next[extension->id] = std::move(extension);
    extensions_ = std::move(next);
  }

  // The frame has a new window object, so the dispatchers of its previous document are forgotten
  // before new ones are installed.
  void on_window_object_cleared(WebKitWebPage* page, WebKitFrame* frame) {
    forget_frame(frame);
    const char* uri = webkit_frame_get_uri(frame);
    if (!uri) return;
    const std::string url = uri;
    auto parts = split_url(url);
    if (!parts) return;
    const bool main_frame = webkit_frame_is_main_frame(frame);

    // For an extension page the host is the extension id; its page API goes into the default world
    // as a "page" context.
    if (url.starts_with(kExtensionScheme)) {
      auto it = extensions_.find(parts->host);
      if (it != extensions_.end())
        install(page, frame, it->second, false, main_frame, url, webkit_script_world_get_default());
    }
    // Subframes only get sets marked all_frames; a set needs a matching pattern and no matching
    // exclusion.
    for (const auto& [id, extension] : extensions_) {
      std::vector<const ScriptSet*> sets;
      for (const auto& set : extension->scripts)
        if ((main_frame || set.all_frames) && set.matches.matches(*parts) &&
            !set.exclude.matches(*parts))
          sets.push_back(&set);
      if (sets.empty()) continue;
      WebKitScriptWorld* world = world_of(id);
      // Scripts are injected only into a world where the `chrome` object was installed.
      if (!install(page, frame, extension, true, main_frame, url, world)) continue;
      inject(frame, world, extension, std::move(sets));
    }
  }

  // An event from the UI process for the contexts of one page.
  bool on_page_message(WebKitWebPage* page, WebKitUserMessage* message) {
    // Other messages return false, so the signal goes on to other handlers.
    if (g_strcmp0(webkit_user_message_get_name(message), protocol::kEventMessage) != 0)
      return false;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // A malformed event is still answered with "{}", so the sender is not left waiting.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kEventFormat))) {
      reply_text(message, "{}");
      return true;
    }
    const char* extension_id = "";
    const char* kind = "";
    gint64 frame_id = -1;
    const char* event_text = "{}";
    g_variant_get(parameters, "(&s&sx&s)", &extension_id, &kind, &frame_id, &event_text);
    const Json event = parse_json(event_text).value_or(Json());
    const std::string type = event.is_object() ? event.value("type", "") : "";

    // Ids start at 1 and only grow; a dispatcher can hand one back through respond.
    const uint64_t delivery_id = next_delivery_++;
    Delivery& delivery = deliveries_[delivery_id];
    delivery.message = gref(message);
    const uint64_t page_id = webkit_web_page_get_id(page);
    // The calling document does not hear its own message.
    const uint64_t exclude_frame = event.is_object() ? event.value("excludeFrame", uint64_t(0)) : 0;
    const std::string exclude_kind = event.is_object() ? event.value("excludeKind", "") : "";
    std::vector<Context*> targets;
    // An empty kind reaches both kinds; frame_id -1 reaches every frame, 0 the main frame only,
    // and a positive id that frame only.
    for (auto& context : contexts_) {
      if (context.page_id != page_id || context.extension_id != extension_id) continue;
      if ((g_strcmp0(kind, protocol::kContentKind) == 0 && !context.content) ||
          (g_strcmp0(kind, protocol::kPageKind) == 0 && context.content))
        continue;
      if (frame_id == 0 && !webkit_frame_is_main_frame(context.frame)) continue;
      if (frame_id > 0 && webkit_frame_get_id(context.frame) != static_cast<guint64>(frame_id))
        continue;
      if (exclude_frame && webkit_frame_get_id(context.frame) == exclude_frame &&
          exclude_kind == (context.content ? protocol::kContentKind : protocol::kPageKind))
        continue;
      targets.push_back(&context);
    }
    // A dispatcher may call respond while it runs, which erases the delivery, so it is looked up
    // again after each call.
    for (Context* context : targets) {
      const std::string outcome = dispatch(*context, event_text, delivery_id);
      auto it = deliveries_.find(delivery_id);
      // Answered already: the other contexts still hear the message, their answers go nowhere.
      if (it == deliveries_.end() || outcome == "none") continue;
      // For example, three targets returning "none", "pending" and "done" leave receivers 2 and
      // one waiting context.
      ++it->second.receivers;
      if (outcome == "pending") it->second.waiting.insert(context);
    }
    // A connect event waits for no answer: the reply carries the receiver count at once.
    if (type == "connect") {
      auto it = deliveries_.find(delivery_id);
      if (it != deliveries_.end()) {
        reply_text(it->second.message.get(), Json{{"receivers", it->second.receivers}}.dump());
        drop_delivery(delivery_id);
      }
      return true;
    }
    // If nobody is waiting (every target said "none", or none matched), "no answer" is replied
    // now.
    settle(delivery_id);
    return true;
  }

  // Only the first answer is sent; later ones find the delivery gone or replied.
  void respond(uint64_t delivery_id, const std::string& response) {
    auto it = deliveries_.find(delivery_id);
    if (it == deliveries_.end() || it->second.replied) return;
    // A context answering during its own dispatch has not been counted yet, so 1 is the floor.
    // With a single target answering synchronously, receivers is still 0 and 1 is reported.
    Json answer = {{"receivers", std::max<size_t>(it->second.receivers, 1)}, {"responded", true}};
    // An answer that is not JSON is sent as null.
    answer["response"] = parse_json(response).value_or(nullptr);
    reply_text(it->second.message.get(), answer.dump());
    it->second.replied = true;
    drop_delivery(delivery_id);
  }

  // The process id prefix, as in "4321-7", keeps ids from web processes running at the same time
  // apart.
  std::string new_port_id() {
    return std::to_string(getpid()) + "-" + std::to_string(next_port_++);
  }

  // An unknown extension gives an empty text; substitutions that are not strings are dropped.
  std::string message_text(const std::string& extension_id, const std::string& name,
                           const std::string& substitutions) {
    auto it = extensions_.find(extension_id);
    if (it == extensions_.end()) return "";
    std::vector<std::string> values;
    auto list = parse_json(substitutions);
    if (list && list->is_array())
      for (const auto& value : *list)
        if (value.is_string()) values.push_back(value.get<std::string>());
    return format_message(it->second->catalogue, name, values, it->second->predefined);
  }

  void run_stage(Injection& injection, Stage stage) {
    // document_end runs before document_idle, whichever event comes first.
    if (stage == Stage::Idle && !injection.ran.contains(Stage::End))
      run_stage(injection, Stage::End);
    // The load event and the 200 ms timer can both ask for idle, and only the first call runs it.
    if (!injection.ran.insert(stage).second) return;
    // The context is fetched for each stage, since stages run at different times.
    GRef<JSCContext> context = adopt_gref(webkit_frame_get_js_context_for_script_world(
        injection.frame.get(), world_of(injection.extension->id)));
    if (!context) return;
    for (const ScriptSet* set : injection.sets) {
      if (set->run_at != stage) continue;
      for (const auto& file : set->js) {
        GRef<JSCValue> result = adopt_gref(jsc_context_evaluate_with_source_uri(
            context.get(), file.source.data(), static_cast<gssize>(file.source.size()),
            file.url.c_str(), 1));
        report_exception(context.get(), file.url);
      }
    }
  }

 private:
  // Fields other than the id fall back to defaults; for example, a missing uiLanguage becomes
  // "en-US".
  static std::shared_ptr<const Extension> read_extension(const Json& item) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) return nullptr;
    auto extension = std::make_shared<Extension>();
    extension->id = item["id"].get<std::string>();
    extension->info = {{"id", extension->id},
                       {"manifest", item.value("manifest", Json::object())},
                       {"uiLanguage", item.value("uiLanguage", "en-US")},
                       {"storage", item.value("storage", false)},
                       {"action", item.value("action", Json())}};
    extension->catalogue = item.value("catalogue", Json::object());
    extension->predefined = item.value("predefined", Json::object());
    for (const auto& entry : item.value("contentScripts", Json::array())) {
      ScriptSet set;
      set.matches = MatchPatternSet(entry.value("matches", std::vector<std::string>()));
      set.exclude = MatchPatternSet(entry.value("excludeMatches", std::vector<std::string>()));
      const std::string run_at = entry.value("runAt", "document_idle");
      // Any runAt other than the two names, or a missing one, becomes document_idle.
      set.run_at = run_at == "document_start" ? Stage::Start
                   : run_at == "document_end" ? Stage::End
                                              : Stage::Idle;
      set.all_frames = entry.value("allFrames", false);
      for (const auto& file : entry.value("js", Json::array()))
        set.js.push_back({file.value("url", ""), file.value("source", "")});
      for (const auto& file : entry.value("css", Json::array()))
        set.css.push_back(file.value("source", ""));
      extension->scripts.push_back(std::move(set));
    }
    return extension;
  }

  // Worlds are created on first use and cached by extension id.
  WebKitScriptWorld* world_of(const std::string& id) {
    auto it = worlds_.find(id);
    if (it != worlds_.end()) return it->second;
    const std::string name = protocol::kWorldPrefix + id;
    // Kept for the life of the process: a world is the same for every document of the
    // extension.
    WebKitScriptWorld* world = webkit_script_world_new_with_name(name.c_str());
    worlds_[id] = world;
    return world;
  }

  // Each native function keeps its own shared pointer to the binding, freed by its destroy notify,
  // so the binding lives as long as the last of the four functions.
  bool install(WebKitWebPage* page, WebKitFrame* frame,
               const std::shared_ptr<const Extension>& extension, bool content, bool main_frame,
               const std::string& url, WebKitScriptWorld* world) {
    GRef<JSCContext> context =
        adopt_gref(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return false;
    auto binding = std::make_shared<Binding>();
    binding->worlds = this;
    g_weak_ref_init(&binding->page, page);
    binding->frame = gref(frame);
    binding->extension_id = extension->id;
    binding->content = content;
    binding->main_frame = main_frame;
    binding->url = url;

    GRef<JSCValue> native = adopt_gref(jsc_value_new_object(context.get(), nullptr, nullptr));
    add_function(native.get(), "call", G_CALLBACK(native_call), binding, G_TYPE_NONE, 4,
                 G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    add_function(native.get(), "newPortId", G_CALLBACK(native_new_port_id), binding, G_TYPE_STRING,
                 0);
    add_function(native.get(), "getMessage", G_CALLBACK(native_get_message), binding, G_TYPE_STRING,
                 2, G_TYPE_STRING, G_TYPE_STRING);
    add_function(native.get(), "respond", G_CALLBACK(native_respond), binding, G_TYPE_NONE, 2,
                 G_TYPE_DOUBLE, G_TYPE_STRING);

    Json info = extension->info;
    info["kind"] = content ? protocol::kContentKind : protocol::kPageKind;
    // The replace error handler keeps invalid UTF-8 in the manifest from throwing while the info
    // is dumped.
    const std::string info_text = info.dump(-1, ' ', false, Json::error_handler_t::replace);
    GRef<JSCValue> info_value =
        adopt_gref(jsc_value_new_from_json(context.get(), info_text.c_str()));
    const std::string_view source = orlo::embedded::extension_api_js();
    // The API script evaluates to the installer function. Called with the native object and the
    // info, it must return the dispatch function.
    GRef<JSCValue> installer = adopt_gref(jsc_context_evaluate_with_source_uri(
        context.get(), source.data(), static_cast<gssize>(source.size()),
        "orlo-shell://extension-api.js", 1));
    GRef<JSCValue> dispatch;
    if (installer && jsc_value_is_function(installer.get()) && info_value)
      dispatch = adopt_gref(jsc_value_function_call(installer.get(), JSC_TYPE_VALUE, native.get(),
                                                    JSC_TYPE_VALUE, info_value.get(), G_TYPE_NONE));
    report_exception(context.get(), "extension API");
    // Without a dispatch function no Context is recorded, and false keeps content scripts from
    // being injected.
    if (!dispatch || !jsc_value_is_function(dispatch.get())) return false;
    // watched_ keeps a frame from getting a second weak reference when several contexts share it.
    if (watched_.insert(frame).second) g_object_weak_ref(G_OBJECT(frame), on_frame_gone, this);
    contexts_.push_back(
        Context{frame, webkit_web_page_get_id(page), extension->id, content, std::move(dispatch)});
    return true;
  }

  // Reads `count` GType arguments into the parameter-type array given to jsc_value_new_functionv.
  static void add_function(JSCValue* object, const char* name, GCallback callback,
                           const std::shared_ptr<Binding>& binding, GType return_type, guint count,
                           ...) {
    va_list args;
    va_start(args, count);
    GType types[4];
    for (guint i = 0; i < count && i < 4; ++i) types[i] = va_arg(args, GType);
    va_end(args);
    GRef<JSCValue> function = adopt_gref(jsc_value_new_functionv(
        jsc_value_get_context(object), name, callback, new std::shared_ptr<Binding>(binding),
        [](gpointer data) { delete static_cast<std::shared_ptr<Binding>*>(data); }, return_type,
        count, count ? types : nullptr));
    jsc_value_object_set_property(object, name, function.get());
  }

  void inject(WebKitFrame* frame, WebKitScriptWorld* world,
              const std::shared_ptr<const Extension>& extension,
              std::vector<const ScriptSet*> sets) {
    GRef<JSCContext> context =
        adopt_gref(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    // Style sheets go in before anything of the page is shown, whatever their scripts' stage.
    std::string css;
    // The style sheets of all selected sets are joined, one per line, and applied as one sheet.
    for (const ScriptSet* set : sets)
      for (const auto& sheet : set->css) css += sheet + "\n";
    // The function owns the injection: its destroy notify deletes it.
    auto* injection = new Injection{this, extension, std::move(sets), gref(frame), {}};
    GRef<JSCValue> stage = adopt_gref(jsc_value_new_function(
        context.get(), nullptr, G_CALLBACK(native_run_stage), injection,
        [](gpointer data) { delete static_cast<Injection*>(data); }, G_TYPE_NONE, 1,
        G_TYPE_STRING));
    // The stage runner calls stage('start') at once and 'end' at DOMContentLoaded, or at once if
    // that has passed. It calls 'idle' at load or 200 ms after end, whichever comes first.
    static constexpr std::string_view kStages = R"JS((function (stage, css) {
  'use strict';
  if (css) {
    try {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(css);
      document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
    } catch (error) {
      console.error(error);
    }
  }
  stage('start');
  let idleTimer = 0;
  const idle = function () {
    clearTimeout(idleTimer);
    stage('idle');
  };
  const end = function () {
    stage('end');
    // Idle: once the page has loaded, or soon after its document has, whichever comes first.
    if (document.readyState === 'complete') {
      idleTimer = setTimeout(idle, 0);
    } else {
      addEventListener('load', idle, { once: true });
      idleTimer = setTimeout(idle, 200);
    }
  };
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', end, { once: true });
  else
    end();
}))JS";
    GRef<JSCValue> runner = adopt_gref(jsc_context_evaluate_with_source_uri(
        context.get(), kStages.data(), static_cast<gssize>(kStages.size()),
        "orlo-shell://content-stages.js", 1));
    GRef<JSCValue> css_value = adopt_gref(jsc_value_new_string(context.get(), css.c_str()));
    if (runner && jsc_value_is_function(runner.get())) {
      GRef<JSCValue> result = adopt_gref(jsc_value_function_call(
          runner.get(), JSC_TYPE_VALUE, stage.get(), JSC_TYPE_VALUE, css_value.get(), G_TYPE_NONE));
    }
    // An exception in the runner is printed with the extension's id, like those of the scripts.
    report_exception(context.get(), "content scripts of " + extension->id);
  }

  // Returns the dispatcher's string, such as "pending". A result that is not a string, or an
  // exception, counts as "none".
  std::string dispatch(Context& context, const char* event_text, uint64_t delivery_id) {
    JSCContext* js = jsc_value_get_context(context.dispatch.get());
    GRef<JSCValue> result = adopt_gref(
        jsc_value_function_call(context.dispatch.get(), G_TYPE_STRING, event_text, G_TYPE_DOUBLE,
                                static_cast<double>(delivery_id), G_TYPE_NONE));
    report_exception(js, "extension event");
    std::string outcome = "none";
    if (result && jsc_value_is_string(result.get())) {
      GOwned<gchar> text(jsc_value_to_string(result.get()));
      outcome = text.get();
    }
    return outcome;
  }

  // Replies "no answer" once no context is left that may still answer.
  void settle(uint64_t delivery_id) {
    auto it = deliveries_.find(delivery_id);
    // While a context still waits, the delivery stays until respond or forget_frame.
    if (it == deliveries_.end() || !it->second.waiting.empty()) return;
    reply_text(it->second.message.get(),
               Json{{"receivers", it->second.receivers}, {"responded", false}}.dump());
    drop_delivery(delivery_id);
  }

  void drop_delivery(uint64_t delivery_id) {
    auto it = deliveries_.find(delivery_id);
    if (it == deliveries_.end()) return;
    // Erasing the delivery drops the reference to the kept message.
    deliveries_.erase(it);
  }

  // A delivery whose last waiting context goes away is answered with "no answer".
  void forget_frame(WebKitFrame* frame) {
    for (auto it = contexts_.begin(); it != contexts_.end();) {
      if (it->frame != frame) {
        ++it;
        continue;
      }
      std::vector<uint64_t> touched;
      for (auto& [id, delivery] : deliveries_)
        if (delivery.waiting.erase(&*it)) touched.push_back(id);
      it = contexts_.erase(it);
      for (uint64_t id : touched) settle(id);
    }
  }

  // Weak notify of a finalized frame: it is no longer watched, and its contexts are forgotten.
  static void on_frame_gone(gpointer data, GObject* frame) {
    auto* self = static_cast<Worlds*>(data);
    self->watched_.erase(reinterpret_cast<WebKitFrame*>(frame));
    self->forget_frame(reinterpret_cast<WebKitFrame*>(frame));
  }

  // --- the native functions of a context ---
  struct PendingCall {
    GRef<JSCValue> resolve;
    GRef<JSCValue> reject;
  };

  // Calls resolve or reject with the text.
  static void settle_call(JSCValue* function, const char* text) {
    GRef<JSCValue> result =
        adopt_gref(jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE));
  }

  // Takes back the PendingCall allocated in native_call. A failed send rejects with the error
  // message, and a reply of the wrong shape rejects with a fixed text.
  static void on_call_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    GErrorHolder error;
    GRef<WebKitUserMessage> reply = adopt_gref(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, error.out()));
    if (!reply) {
      settle_call(call->reject.get(), error ? error->message : "the program did not answer");
    } else {
      GVariant* parameters = webkit_user_message_get_parameters(reply.get());
      gboolean ok = FALSE;
      const char* text = "the program sent a malformed answer";
      if (parameters &&
          g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kCallReplyFormat)))
        g_variant_get(parameters, "(b&s)", &ok, &text);
      settle_call(ok ? call->resolve.get() : call->reject.get(), text);
    }
  }

  // The data of every native function is a heap-allocated shared pointer to its Binding.
  static Binding& binding_of(gpointer data) {
    return **static_cast<std::shared_ptr<Binding>*>(data);
  }

  // The method, its arguments as JSON text and the promise's resolve and reject functions come
  // from the API script.
  static void native_call(const char* method, const char* args, JSCValue* resolve, JSCValue* reject,
                          gpointer data) {
    Binding& binding = binding_of(data);
    GRef<WebKitWebPage> page =
        adopt_gref(static_cast<WebKitWebPage*>(g_weak_ref_get(&binding.page)));
    if (!page) {
      settle_call(reject, "the page is gone");
      return;
    }
    // Both floating: the message takes the parameters, sending takes the message.
    GVariant* parameters = g_variant_new(
        protocol::kCallFormat, binding.extension_id.c_str(),
        binding.content ? protocol::kContentKind : protocol::kPageKind,
        static_cast<guint64>(webkit_frame_get_id(binding.frame.get())), binding.main_frame,
        binding.url.c_str(), method ? method : "", args ? args : "{}");
    // Freed by on_call_reply once the UI process answers or the send fails.
    auto* call = new PendingCall{gref(resolve), gref(reject)};
    webkit_web_page_send_message_to_view(
        page.get(), webkit_user_message_new(protocol::kCallMessage, parameters), nullptr,
        on_call_reply, call);
  }

  static char* native_new_port_id(gpointer data) {
    return g_strdup(binding_of(data).worlds->new_port_id().c_str());
  }

  static char* native_get_message(const char* name, const char* substitutions, gpointer data) {
    Binding& binding = binding_of(data);
    return g_strdup(binding.worlds
                        ->message_text(binding.extension_id, name ? name : "",
                                       substitutions ? substitutions : "[]")
                        .c_str());
  }

  // The delivery id travels through script as a double, which holds integers exactly up to 2^53.
  static void native_respond(double delivery_id, const char* response, gpointer data) {
    binding_of(data).worlds->respond(static_cast<uint64_t>(delivery_id),
                                     response ? response : "null");
  }

  // Any name other than "start" or "end" runs the idle stage.
  static void native_run_stage(const char* stage, gpointer data) {
    auto* injection = static_cast<Injection*>(data);
    const std::string_view name = stage ? stage : "";
    const Stage at = name == "start" ? Stage::Start : name == "end" ? Stage::End : Stage::Idle;
    injection->worlds->run_stage(*injection, at);
  }

  // Replaced whole by set_extensions.
  std::map<std::string, std::shared_ptr<const Extension>> extensions_;
  // One isolated world per extension id, never freed.
  std::map<std::string, WebKitScriptWorld*> worlds_;
  // Every installed `chrome` object of this process, across pages.
  std::list<Context> contexts_;
  // Frames that carry a weak reference from this object.
  std::set<WebKitFrame*> watched_;
  // Event deliveries not yet answered, by id.
  std::map<uint64_t, Delivery> deliveries_;
  uint64_t next_delivery_ = 1;
  uint64_t next_port_ = 1;
};

// A value of the wrong type is ignored, and the current list stays.
void read_extensions_variant(Worlds& worlds, GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE(protocol::kExtensionsFormat))) return;
  const char* text = "[]";
  g_variant_get(value, "(&s)", &text);
  worlds.set_extensions(text);
}

// Only the extension-list message is handled here; it replaces the list for documents loaded
// later.
void on_context_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::kExtensionsMessage) != 0) return;
  read_extensions_variant(*static_cast<Worlds*>(data), webkit_user_message_get_parameters(message));
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  return static_cast<Worlds*>(data)->on_page_message(page, message) ? TRUE : FALSE;
}

// Each page gets the event handler, and all share the one Worlds object.
void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), data);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  static_cast<Worlds*>(data)->on_window_object_cleared(page, frame);
}

}  // namespace

namespace orlo::shell::gtk {

void install_extension_worlds(WebKitWebExtension* extension, GVariant* user_data) {
  // One per web process, for its whole life.
  auto* worlds = new Worlds();
  // The initial list comes from the web process's initialization data.
  read_extensions_variant(*worlds, user_data);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_context_message), worlds);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), worlds);
  // Clearing the window object in the default world triggers installation for every frame.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), worlds);
}

}  // namespace orlo::shell::gtk

// WebKit calls this entry, when a module has it, instead of webkit_web_extension_initialize:
// the command channel is set up as before, then the extension runtime with the list of loaded
// extensions the UI process gave this web process at its start.
extern "C" void webkit_web_extension_initialize(WebKitWebExtension* extension);

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  // The command channel is set up before the extension runtime.
  webkit_web_extension_initialize(extension);
  orlo::shell::gtk::install_extension_worlds(extension, const_cast<GVariant*>(user_data));
}
