// The service plug-ins the run sequence registers, in its order.
#pragma once

#include "shell/app.hpp"
#include "shell/services.hpp"

namespace orlo::shell {

Plugin init_window_geometry_store(GeometryStoreSettings settings);
Plugin init_oauth_service();
Plugin init_http_service();
Plugin init_shell_service();
Plugin init_notification_service();
Plugin init_opener_service();
// When another instance runs, hands it this start's arguments and working folder and ends this
// process; otherwise answers later starts through `on_second_instance` on the UI thread.
Plugin init_single_instance(SecondInstanceHandler on_second_instance);
// A global-shortcut service with one handler for all its shortcuts; once added, the app's
// shared state holds it as `ShortcutService`.
Plugin init_shortcut_service(ShortcutHandler handler);

}  // namespace orlo::shell
