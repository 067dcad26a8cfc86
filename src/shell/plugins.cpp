#include "shell/plugins.hpp"

#include <variant>

#include "shell/geometry_store.hpp"
#include "shell/log.hpp"
#include "shell/single_instance.hpp"

namespace orlo::shell {

namespace {
// The services that come from the backend itself: the plug-in only records its name.
Plugin named(const char* name) {
  return {name, [](App&) { return ok(); }};
}
}  // namespace

Plugin init_window_geometry_store(GeometryStoreSettings settings) {
  return {"window-state", [settings = std::move(settings)](App& app) {
            return install_geometry_store(app, settings);
          }};
}

Plugin init_oauth_service() { return named("oauth"); }
Plugin init_http_service() { return named("http"); }
Plugin init_shell_service() { return named("shell"); }
Plugin init_notification_service() { return named("notification"); }
Plugin init_opener_service() { return named("opener"); }

Plugin init_single_instance(SecondInstanceHandler on_second_instance) {
  return {"single-instance", [handler = std::move(on_second_instance)](App& app) -> Status {
            auto folder = instance_folder(app.context().config.identifier);
            if (!folder) {
              log_line("[Orlo] Single-instance check unavailable: " + folder.error().text);
              return ok();
            }
            // The accept thread hands each later start to the UI thread. The App outlives the
            // thread: the instance is part of the App's state and joins the thread when dropped.
            App* owner = &app;
            std::weak_ptr<App> weak = app.weak_from_this();
            auto receiver = [owner, weak, handler](InstanceMessage message) {
              owner->post_to_ui_thread([weak, handler, message = std::move(message)] {
                if (auto app = weak.lock(); app && handler)
                  handler(*app, message.args, message.cwd);
              });
            };
            auto started = SingleInstance::start(*folder, current_start(), receiver);
            if (!started) {
              // Running on beats refusing to start: the user still gets a working program.
              log_line("[Orlo] Single-instance check unavailable: " + started.error().text);
              return ok();
            }
            if (std::holds_alternative<SingleInstance::HandedOver>(*started)) exit_process(0);
            auto& listening = std::get<SingleInstance::Listening>(*started);
            app.manage(std::shared_ptr<SingleInstance>(std::move(listening.instance)));
            return ok();
          }};
}

Plugin init_shortcut_service(ShortcutHandler handler) {
  return {"global-shortcut", [handler = std::move(handler)](App& app) -> Status {
            auto service = app.backend().make_shortcut_service(app, handler);
            if (!service) return service.error();
            if (!app.manage(std::shared_ptr<ShortcutService>(std::move(*service))))
              return Error("a global-shortcut service is already registered");
            return ok();
          }};
}

}  // namespace orlo::shell
