// The web-process side of the command channel. WebKit loads this library into every web
// process; it gives each document the shell's internals object and stamps every call with the
// address of the document that really made it, which page JavaScript has no way to change.
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/web_extension/channel_protocol.hpp"

namespace orlo::embedded {
std::string_view internals_js();
}

namespace {

using namespace orlo::shell::gtk;

// What the calls of one document are judged by, fixed when its internals are installed: by the
// time a leaving document's pagehide or unload handlers run, its frame's address is already
// that of the next document, so the address at call time proves nothing about the caller.
struct DocumentStamp {
  std::string url;  // empty when the document's calls must carry no address
  bool main_frame = false;
};

// Whether the document's own origin is opaque (a sandboxed frame, a data: document): whatever
// its address, its page chose not to trust it. Read before any page script has run.
bool has_opaque_origin(JSCContext* context) {
  GRef<JSCValue> global = adopt_gref(jsc_context_get_global_object(context));
  GRef<JSCValue> origin = adopt_gref(jsc_value_object_get_property(global.get(), "origin"));
  if (!origin || !jsc_value_is_string(origin.get())) return true;
  GOwned<gchar> text(jsc_value_to_string(origin.get()));
  return g_strcmp0(text.get(), "null") == 0;
}

DocumentStamp stamp_new_document(WebKitFrame* frame, JSCContext* context) {
  DocumentStamp stamp;
  stamp.main_frame = webkit_frame_is_main_frame(frame);
  const char* uri = webkit_frame_get_uri(frame);
  if (uri && !has_opaque_origin(context)) stamp.url = uri;
  return stamp;
}

// The stamp of the window last given internals in a frame, kept on the frame. A document that
// replaces the frame's initial empty one with the same origin keeps that window and its
// internals (as the HTML standard says); its calls must then carry its own address, not the
// empty document's.
constexpr const char* kStampKey = "orlo-document-stamp";

std::shared_ptr<DocumentStamp> new_frame_stamp(WebKitFrame* frame, JSCContext* context) {
  auto stamp = std::make_shared<DocumentStamp>(stamp_new_document(frame, context));
  g_object_set_data_full(
      G_OBJECT(frame), kStampKey, new std::shared_ptr<DocumentStamp>(stamp),
      [](gpointer data) { delete static_cast<std::shared_ptr<DocumentStamp>*>(data); });
  return stamp;
}

void restamp_kept_window(WebKitFrame* frame, JSCContext* context) {
  auto* stamp =
      static_cast<std::shared_ptr<DocumentStamp>*>(g_object_get_data(G_OBJECT(frame), kStampKey));
  if (stamp) **stamp = stamp_new_document(frame, context);
}

struct Sender {
  GWeakRef page;
  GRef<WebKitFrame> frame;
  std::shared_ptr<DocumentStamp> stamp;  // shared with the frame while its window stays
};

// The function's destroy notify: the sender lives as long as the function.
void free_sender(gpointer data) {
  auto* sender = static_cast<Sender*>(data);
  g_weak_ref_clear(&sender->page);
  delete sender;
}

struct PendingCall {
  GRef<JSCValue> resolve;
  GRef<JSCValue> reject;
};

void settle(JSCValue* function, JSCValue* value) {
  GRef<JSCValue> result =
      adopt_gref(jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

void reject_with_text(JSCValue* reject, const char* text) {
  GRef<JSCValue> value = adopt_gref(jsc_value_new_string(jsc_value_get_context(reject), text));
  settle(reject, value.get());
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GErrorHolder error;
  GRef<WebKitUserMessage> reply = adopt_gref(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, error.out()));
  if (!reply) {
    reject_with_text(call->reject.get(), error ? error->message : "the shell did not answer");
  } else {
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    gboolean ok = FALSE;
    const char* text = "";
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kReplyFormat)))
      g_variant_get(parameters, "(b&s)", &ok, &text);
    else
      text = "the shell sent a malformed answer";
    if (ok) {
      JSCContext* context = jsc_value_get_context(call->resolve.get());
      GRef<JSCValue> value = adopt_gref(jsc_value_new_from_json(context, text));
      if (value && !jsc_context_get_exception(context)) {
        settle(call->resolve.get(), value.get());
      } else {
        jsc_context_clear_exception(context);
        reject_with_text(call->reject.get(), "the shell sent a malformed answer");
      }
    } else {
      reject_with_text(call->reject.get(), text);
    }
  }
}

// Whether the document whose internals made the call is the frame's current document. A sender
// kept from an earlier document (say by a parent page that then navigated the frame elsewhere)
// must not borrow the new document's address; a document restored from the back-forward cache
// is current again. `own_value` is a value of the caller's document: while it is held, that
// document's script context is the one the frame gives for it, so the two compare by identity.
bool is_current_document(WebKitFrame* frame, JSCValue* own_value) {
  GRef<JSCContext> current = adopt_gref(
      webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default()));
  return current && current.get() == jsc_value_get_context(own_value);
}

void send_call(const char* command, const char* args_json, JSCValue* resolve, JSCValue* reject,
               gpointer data) {
  auto* sender = static_cast<Sender*>(data);
  GRef<WebKitWebPage> page = adopt_gref(static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page)));
  if (!page) {
    reject_with_text(reject, "the page is gone");
    return;
  }
  // Refused here, before the text is copied across: the UI process would refuse it only after
  // taking it all in. The same answer as the UI process gives.
  const size_t args_size = args_json ? std::strlen(args_json) : 0;
  if (args_size > channel::kMaxArgumentsBytes) {
    const std::string text = "the arguments of command " + std::string(command ? command : "") +
                             " are " + std::to_string(args_size) + " bytes long; at most " +
                             std::to_string(channel::kMaxArgumentsBytes) + " are taken";
    reject_with_text(reject, text.c_str());
    return;
  }
  // A call from a document that is no longer the frame's carries no address: the gate
  // refuses it.
  const bool current_document = is_current_document(sender->frame.get(), resolve);
  const char* uri = current_document ? sender->stamp->url.c_str() : "";
  const gboolean main_frame = current_document && sender->stamp->main_frame;

  // Both floating: the message takes the parameters, sending takes the message.
  GVariant* parameters = g_variant_new(channel::kInvokeFormat, command ? command : "",
                                       args_json ? args_json : "{}", uri, main_frame);
  WebKitUserMessage* message = webkit_user_message_new(channel::kInvokeMessage, parameters);
  auto* call = new PendingCall{gref(resolve), gref(reject)};
  webkit_web_page_send_message_to_view(page.get(), message, nullptr, on_reply, call);
}

// A string: the features of a window.open call about to run; anything else: its end.
void send_open_features(JSCValue* features, gpointer data) {
  auto* sender = static_cast<Sender*>(data);
  GRef<WebKitWebPage> page = adopt_gref(static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page)));
  if (!page) return;
  // Floating: sending takes the message.
  WebKitUserMessage* message = nullptr;
  if (jsc_value_is_string(features)) {
    GOwned<gchar> text(jsc_value_to_string(features));
    message = webkit_user_message_new(channel::kOpenFeaturesMessage,
                                      g_variant_new(channel::kOpenFeaturesFormat, text.get()));
  } else {
    message = webkit_user_message_new(channel::kOpenDoneMessage, nullptr);
  }
  webkit_web_page_send_message_to_view(page.get(), message, nullptr, nullptr, nullptr);
}

// A document is about to make a request that may ask the user (see internals.js).
void send_asking(const char* intent, JSCValue* own_value, gpointer data) {
  auto* sender = static_cast<Sender*>(data);
  GRef<WebKitWebPage> page = adopt_gref(static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page)));
  if (!page || !intent) return;
  // A document that is no longer its frame's names nobody.
  const char* uri =
      is_current_document(sender->frame.get(), own_value) ? sender->stamp->url.c_str() : "";
  // Floating: sending takes the message.
  WebKitUserMessage* message = webkit_user_message_new(
      channel::kAskingMessage, g_variant_new(channel::kAskingFormat, intent, uri));
  webkit_web_page_send_message_to_view(page.get(), message, nullptr, nullptr, nullptr);
}

#ifdef ORLO_WEB_PROCESS_PROBE
// Test builds only: lets a page ask what its web process can see of the machine, so tests can
// check the sandbox from inside it. ("ns", _): the mount namespace; ("read", file): the
// start of the file or "error: ..."; ("list", folder): its names, one a line, or "error: ...".
char* test_probe(const char* kind, const char* path) {
  const std::string what = kind ? kind : "";
  if (what == "ns") return g_file_read_link("/proc/self/ns/mnt", nullptr);
  GErrorHolder error;
  if (what == "read") {
    gchar* content = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path ? path : "", &content, &length, error.out()))
      return g_strdup_printf("error: %s", error->message);
    return content;
  }
  GDir* dir = g_dir_open(path ? path : "", 0, error.out());
  if (!dir) return g_strdup_printf("error: %s", error->message);
  std::string names;
  while (const char* name = g_dir_read_name(dir)) names += std::string(name) + "\n";
  g_dir_close(dir);
  return g_strdup(names.c_str());
}

void install_test_probe(JSCContext* context) {
  GRef<JSCValue> probe =
      adopt_gref(jsc_value_new_function(context, nullptr, G_CALLBACK(test_probe), nullptr, nullptr,
                                        G_TYPE_STRING, 2, G_TYPE_STRING, G_TYPE_STRING));
  jsc_context_set_value(context, "__orloTestProbe", probe.get());
}
#endif

bool already_installed(JSCContext* context) {
  GRef<JSCValue> global = adopt_gref(jsc_context_get_global_object(context));
  return jsc_value_object_has_property(global.get(), "__ORLO_SHELL_INTERNALS__");
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  GRef<JSCContext> context = adopt_gref(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  if (already_installed(context.get())) {
    restamp_kept_window(frame, context.get());
    return;
  }
#ifdef ORLO_WEB_PROCESS_PROBE
  install_test_probe(context.get());
#endif
  const std::shared_ptr<DocumentStamp> stamp = new_frame_stamp(frame, context.get());
  auto* sender = new Sender{{}, gref(frame), stamp};
  g_weak_ref_init(&sender->page, page);
  GRef<JSCValue> send = adopt_gref(jsc_value_new_function(
      context.get(), nullptr, G_CALLBACK(send_call), sender, free_sender, G_TYPE_NONE, 4,
      G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  auto* open_sender = new Sender{{}, gref(frame), std::make_shared<DocumentStamp>()};
  g_weak_ref_init(&open_sender->page, page);
  GRef<JSCValue> open_features =
      adopt_gref(jsc_value_new_function(context.get(), nullptr, G_CALLBACK(send_open_features),
                                        open_sender, free_sender, G_TYPE_NONE, 1, JSC_TYPE_VALUE));
  auto* asking_sender = new Sender{{}, gref(frame), stamp};
  g_weak_ref_init(&asking_sender->page, page);
  GRef<JSCValue> asking = adopt_gref(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(send_asking), asking_sender,
                             free_sender, G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE));
  const std::string_view source = orlo::embedded::internals_js();
  GRef<JSCValue> installer = adopt_gref(jsc_context_evaluate_with_source_uri(
      context.get(), source.data(), static_cast<gssize>(source.size()), "orlo-shell://internals.js",
      1));
  if (installer && jsc_value_is_function(installer.get())) {
    GOwned<gchar> page_id(g_strdup_printf("%" G_GUINT64_FORMAT, webkit_web_page_get_id(page)));
    GRef<JSCValue> result = adopt_gref(jsc_value_function_call(
        installer.get(), JSC_TYPE_VALUE, send.get(), G_TYPE_STRING, page_id.get(), JSC_TYPE_VALUE,
        open_features.get(), JSC_TYPE_VALUE, asking.get(), G_TYPE_NONE));
  }
  if (JSCException* exception = jsc_context_get_exception(context.get())) {
    g_warning("shell internals: %s", jsc_exception_get_message(exception));
    jsc_context_clear_exception(context.get());
  }
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
