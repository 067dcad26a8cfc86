// A test driver for the end-to-end tests: the shell layer on the gtk backend, driven by a JSON
// description of windows, with a trivial command dispatcher. Reports what happens as lines on
// standard output ("EVENT ..."), which the tests wait for.
//
//   shell_driver <setup.json>
//
// setup.json: {
//   "windows": [{"label", "url", "app_path", "visible", "title", "data_directory",
//                "scripts": [{"source", "all_frames"}]}],
//   "assets": {"/index.html": "<text>"},      served under the local asset origin
//   "new_window": "create" | "deny",          answer to a page's window.open
//   "popup_scripts": [{"source", "all_frames"}],  the scripts of windows made for window.open
//   "download_dir": "<folder>",               where the download-starting handler puts files
//   "cancel_downloads_named": "<text>",       downloads whose name contains it are cancelled
//   "prevent_close": false,                   the window-event hook keeps windows open
//   "gate_probe_url": "<address>"             the configured page: its origin is granted the
//                                             driver's commands, and the driver reports whether
//                                             the gate admits it
// }
#include <brotli/encode.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "shell/acl/authority.hpp"
#include "shell/acl/resolve.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/json.hpp"
#include "shell/log.hpp"
#include "shell/url/url.hpp"

using namespace orlo::shell;

namespace {

std::mutex out_mutex;

void report(const std::string& line) {
  std::lock_guard lock(out_mutex);
  std::cout << line << std::endl;
}

std::string brotli(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

const char* kind_name(ProcessFailedKind kind) {
  switch (kind) {
    case ProcessFailedKind::BrowserProcessExited:
      return "BrowserProcessExited";
    case ProcessFailedKind::RenderProcessExited:
      return "RenderProcessExited";
    case ProcessFailedKind::RenderProcessUnresponsive:
      return "RenderProcessUnresponsive";
    case ProcessFailedKind::Other:
      return "Other";
  }
  return "?";
}

// The driver answers a few calls itself, ahead of the gate: they show what the channel
// proved about the caller, which the gate's refusal text does not.
class DriverBackend : public gtk::GtkBackend {
 public:
  void deliver_command(App& app, const WindowHandle& window, const CallOrigin& origin,
                       const std::string& name, std::string_view args_json,
                       Responder responder) override {
    report("EVENT call " + name + " " + (origin.url.empty() ? "-" : origin.url) + " " +
           (origin.is_main_frame ? "main" : "sub"));
    if (name == "driver_probe_origin") {
      responder.respond(Json{{"url", origin.url},
                             {"main_frame", origin.is_main_frame},
                             {"label", window ? window->label() : ""}});
      return;
    }
    if (name == "driver_close_window") {
      // From a runtime thread, as the program's tasks do.
      app.spawn_task([window, responder] {
        auto status = window->close();
        responder.respond(status ? Result<Json>(Json(nullptr)) : Result<Json>(status.error()));
      });
      return;
    }
    gtk::GtkBackend::deliver_command(app, window, origin, name, args_json, std::move(responder));
  }
};

// The driver's own commands: "echo", answered by its dispatcher, and "no_such_command", which the
// gate admits but nothing serves, so the channel's "not found" answer can be seen.
PermissionManifest driver_manifest() {
  PermissionManifest manifest;
  manifest.key = kAppManifestKey;
  add_allow_deny(manifest, "echo");
  add_allow_deny(manifest, "no_such_command");
  return manifest;
}

// The gate grants the driver's commands to the origin of the configured page, in the web views
// "orlo" and "orlo-*", as the program grants its configured site; every other page is refused.
Result<std::shared_ptr<CommandAuthority>> driver_authority(const std::string& configured_url) {
  ManifestSet manifests;
  manifests.emplace(kAppManifestKey, driver_manifest());
  if (configured_url.empty())
    return std::make_shared<CommandAuthority>(std::move(manifests), AllowedCommandTable{});
  auto url = Url::parse(configured_url);
  if (!url) return url.error();
  CapabilityGrant grant;
  grant.identifier = "driver-configured-origin";
  grant.local = false;
  grant.remote_urls = std::vector<std::string>{url->origin() + "/*"};
  grant.webviews = {"orlo", "orlo-*"};
  grant.permissions = {"allow-echo", "allow-no-such-command"};
  auto resolved = resolve_capability(grant, manifests);
  if (!resolved) return resolved.error();
  return std::make_shared<CommandAuthority>(std::move(manifests), std::move(resolved->allowed),
                                            std::move(resolved->denied));
}

struct Setup {
  Json json;
  std::atomic<int> popups{0};
};

WindowDescription describe(const Json& w, Setup& setup, App& app);

NewWindowHandler new_window_handler(Setup& setup, App& app) {
  return [&setup, &app](const NewWindowRequest& request) {
    const std::string mode = setup.json.value("new_window", "deny");
    report("EVENT new-window " + request.url + " " + mode);
    if (mode != "create") return NewWindowResponse::deny();
    Json w = {{"label", "orlo-popup-" + std::to_string(++setup.popups)},
              {"url", request.url},
              {"scripts", setup.json.value("popup_scripts", Json::array())}};
    WindowDescription description = describe(w, setup, app);
    description.popup_features = request.features;
    auto built = app.build_window(description);
    if (!built) {
      report("EVENT new-window-failed " + built.error().text);
      return NewWindowResponse::deny();
    }
    return NewWindowResponse::create(built.value());
  };
}

WindowDescription describe(const Json& w, Setup& setup, App& app) {
  WindowDescription d;
  d.label = w.value("label", "orlo");
  d.start_url = w.value("url", "about:blank");
  d.start_is_app_path = w.value("app_path", false);
  d.visible = w.value("visible", true);
  d.title = w.value("title", d.label);
  d.inner_size = Size{800, 600};
  if (w.contains("data_directory")) d.data_directory = w["data_directory"].get<std::string>();
  for (const auto& s : w.value("scripts", Json::array()))
    d.scripts.push_back(UserScript{s.value("source", ""), s.value("all_frames", false)});
  d.new_window_handler = new_window_handler(setup, app);
  d.document_title_handler = [](const WindowHandle& window, const std::string& title) {
    report("EVENT title " + window->label() + " " + title);
    (void)window->set_title(title);
  };
  d.navigation_handler = [](const std::string&) { return true; };
  return d;
}

void install_native_steps(const WindowHandle& window, Setup& setup) {
  const std::string download_dir = setup.json.value("download_dir", "");
  const std::string cancel_named = setup.json.value("cancel_downloads_named", "");
  (void)window->with_native_webview([window, download_dir, cancel_named](NativeWebView& native) {
    (void)native.on_process_failed([window](ProcessFailedKind kind) -> Status {
      report(std::string("EVENT process-failed ") + window->label() + " " + kind_name(kind));
      if (kind == ProcessFailedKind::RenderProcessExited) {
        return window->with_native_webview([](NativeWebView& view) { (void)view.reload(); });
      }
      return ok();
    });
    (void)native.on_window_close_requested(
        [window] { report("EVENT page-close-request " + window->label()); });
    (void)native.on_download_starting([download_dir, cancel_named](DownloadStarting& event) {
      report("EVENT download-starting " + event.uri + " " + event.suggested_file_name + " " +
             (event.mime_type.empty() ? "-" : event.mime_type));
      if (!cancel_named.empty() &&
          event.suggested_file_name.find(cancel_named) != std::string::npos) {
        event.cancel = true;
        return;
      }
      if (!download_dir.empty())
        event.result_file_path = download_dir + "/saved-" + event.suggested_file_name;
      event.handled = true;
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: shell_driver <setup.json>\n";
    return 2;
  }
  static Setup setup;
  {
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    setup.json = Json::parse(text.str());
  }

  Context context;
  auto authority = driver_authority(setup.json.value("gate_probe_url", ""));
  if (!authority) {
    std::cerr << "gate_probe_url: " << authority.error().text << "\n";
    return 2;
  }
  context.authority = *authority;
  const Json assets = setup.json.value("assets", Json::object());
  for (const auto& [path, body] : assets.items())
    context.assets.files[path] = brotli(body.get<std::string>());

  auto backend = std::make_unique<DriverBackend>();
  backend->set_application_id("orlo-e2e-driver");
  AppBuilder builder;
  builder.set_page_load_hook([](App&, const WindowHandle& window, const PageLoadEvent& event) {
    report(std::string("EVENT page-load ") + window->label() + " " +
           (event.kind == PageLoadKind::Started ? "started " : "finished ") + event.url);
  });
  builder.set_command_dispatcher([](CommandCall& call) {
    if (call.name != "echo") return false;
    call.responder.respond(call.args);
    return true;
  });
  builder.set_window_event_hook([](App& app, const WindowHandle& window, const WindowEvent& event) {
    switch (event.kind) {
      case WindowEventKind::CloseRequested:
        report("EVENT close-requested " + window->label());
        if (setup.json.value("prevent_close", false)) event.prevent_close();
        break;
      case WindowEventKind::Destroyed:
        report("EVENT destroyed " + window->label());
        if (app.list_windows().size() <= 1) app.exit(0);
        break;
      default:
        break;
    }
  });
  builder.set_setup_hook([](App& app) -> Status {
    if (auto monitor = app.primary_monitor())
      report("EVENT monitor " + std::to_string(int(monitor->work_width)) + " " +
             std::to_string(int(monitor->work_height)) + " " + std::to_string(monitor->scale));
    if (setup.json.contains("gate_probe_url")) {
      auto admitted = app.authority().check(
          "echo", CallOrigin{setup.json["gate_probe_url"].get<std::string>(), true}, "orlo");
      report(std::string("EVENT gate-admits ") + (admitted ? "yes" : "no"));
    }
    for (const auto& w : setup.json.value("windows", Json::array())) {
      auto built = app.build_window(describe(w, setup, app));
      if (!built) return built.error();
      report("EVENT window " + built.value()->label());
      install_native_steps(built.value(), setup);
    }
    return ok();
  });
  auto app = builder.build(std::move(backend), std::move(context));
  if (!app) {
    std::cerr << app.error().text << "\n";
    return 1;
  }
  app.value()->on_window_created([](const WindowHandle& window) {
    if (window->label().rfind("orlo-popup-", 0) == 0) {
      report("EVENT popup " + window->label());
      install_native_steps(window, setup);
    }
  });
  report("EVENT ready");
  run_application(app.value(), nullptr);
}
