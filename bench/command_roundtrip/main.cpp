// Command round trip: a page's invoke through the channel and the gate to a trivial command and
// back, against a raw WebKit script-message round trip with reply, in the same run and page.
// Prints both medians and their ratio. Needs a display (run under xvfb-run).
//
//   bench_command_roundtrip [calls per path, a multiple of 500; default 5000]
#include <brotli/encode.h>

#include <cstdio>
#include <string>

#include "shell/acl/authority.hpp"
#include "shell/acl/resolve.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/log.hpp"

using namespace orlo::shell;

namespace {

const char* kPage = R"HTML(<!doctype html><title>bench</title><script>
const iterations = %d;  // a multiple of 500
const raw = (x) => window.webkit.messageHandlers.rawEcho.postMessage(x);
const shell = (x) => window.__ORLO_SHELL_INTERNALS__.invoke('bench_echo', {x: x}).then((v) => {
  if (!v || v.x !== x) throw new Error('unexpected answer ' + JSON.stringify(v));
});
function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
// The page clock is coarse (about 1 ms), so each sample is the mean of a batch of calls.
const batch = 50;
async function measure(call, times, out) {
  for (let i = 0; i < times; i += batch) {
    const start = performance.now();
    for (let j = 0; j < batch; j++) {
      try { await call(i + j); } catch (e) { out.errors = String(e); }
    }
    out.samples.push((performance.now() - start) / batch);
  }
}
(async () => {
  const shellRun = {samples: [], errors: null}, rawRun = {samples: [], errors: null};
  await measure(shell, 200, {samples: []});
  await measure(raw, 200, {samples: []});
  // Alternating blocks, so both see the same machine state.
  for (let block = 0; block < 10; block++) {
    await measure(shell, iterations / 10, shellRun);
    await measure(raw, iterations / 10, rawRun);
  }
  window.webkit.messageHandlers.benchDone.postMessage(JSON.stringify({
    shell: median(shellRun.samples), raw: median(rawRun.samples),
    shellError: shellRun.errors, count: shellRun.samples.length * batch}));
})();
</script>)HTML";

std::string brotli(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

void on_raw_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  webkit_script_message_reply_return_value(reply, value);
}

void on_done(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
             gpointer data) {
  webkit_script_message_reply_return_value(reply, value);
  gchar* text = jsc_value_to_string(value);
  auto results = Json::parse(text);
  g_free(text);
  const double shell = results["shell"].get<double>();
  const double raw = results["raw"].get<double>();
  std::printf("samples per path: %d\n", results["count"].get<int>());
  if (!results["shellError"].is_null()) {
    // Only an admitted call answered with its own arguments is the round trip to measure.
    std::printf("error: the shell path failed: %s\n",
                results["shellError"].get<std::string>().c_str());
    std::fflush(stdout);
    static_cast<App*>(data)->exit(1);
    return;
  }
  std::printf("median shell invoke round trip: %.3f ms\n", shell);
  std::printf("median raw script-message round trip: %.3f ms\n", raw);
  std::printf("ratio shell / raw: %.2f (target: within 2)\n", raw > 0 ? shell / raw : 0.0);
  std::fflush(stdout);  // the process ends without clean-up
  static_cast<App*>(data)->exit(0);
}

// A gate like the program's: the page, served by the shell itself, may call "bench_echo" in the
// web view "orlo", so the measured round trip is an admitted call that reaches the dispatcher.
std::shared_ptr<CommandAuthority> bench_authority() {
  PermissionManifest manifest;
  manifest.key = kAppManifestKey;
  add_allow_deny(manifest, "bench_echo");
  ManifestSet manifests;
  manifests.emplace(manifest.key, std::move(manifest));
  CapabilityGrant grant;
  grant.identifier = "bench";
  grant.webviews = {"orlo"};
  grant.permissions = {"allow-bench-echo"};
  auto resolved = resolve_capability(grant, manifests);
  if (!resolved) fatal_stop("bench capability: " + resolved.error().text);
  return std::make_shared<CommandAuthority>(std::move(manifests), std::move(resolved->allowed),
                                            std::move(resolved->denied));
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(500, std::atoi(argv[1])) / 500 * 500 : 5000;
  char page[4096];
  std::snprintf(page, sizeof page, kPage, iterations);
  Context context;
  context.authority = bench_authority();
  context.assets.files["/bench.html"] = brotli(page);

  AppBuilder builder;
  builder.set_command_dispatcher([](CommandCall& call) {
    if (call.name != "bench_echo") return false;
    call.responder.respond(call.args);
    return true;
  });
  builder.set_setup_hook([](App& app) -> Status {
    WindowDescription description;
    description.label = "orlo";
    description.start_url = "bench.html";
    description.start_is_app_path = true;
    description.visible = false;
    auto window = app.build_window(description);
    if (!window) return window.error();
    auto* gtk_window = dynamic_cast<gtk::GtkShellWindow*>(window.value().get());
    WebKitUserContentManager* scripts =
        webkit_web_view_get_user_content_manager(gtk_window->view());
    webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "rawEcho",
                                                                           nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "benchDone",
                                                                           nullptr);
    g_signal_connect(scripts, "script-message-with-reply-received::rawEcho",
                     G_CALLBACK(on_raw_echo), nullptr);
    g_signal_connect(scripts, "script-message-with-reply-received::benchDone", G_CALLBACK(on_done),
                     &app);
    // The page was already asked for; load it again now that the handlers exist.
    return window.value()->reload();
  });
  auto app = builder.build(std::make_unique<gtk::GtkBackend>(), std::move(context));
  if (!app) fatal_stop(app.error().text);
  run_application(app.value(), nullptr);
}
