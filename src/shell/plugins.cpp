#include "shell/plugins.hpp"

namespace orlo::shell {
// Placeholders; the service plug-ins replace them.
Plugin init_window_geometry_store(GeometryStoreSettings) { return {"window-state", nullptr}; }
Plugin init_oauth_service() { return {"oauth", nullptr}; }
Plugin init_http_service() { return {"http", nullptr}; }
Plugin init_shell_service() { return {"shell", nullptr}; }
Plugin init_notification_service() { return {"notification", nullptr}; }
Plugin init_opener_service() { return {"opener", nullptr}; }
Plugin init_single_instance(SecondInstanceHandler) { return {"single-instance", nullptr}; }
Plugin init_shortcut_service(ShortcutHandler) { return {"global-shortcut", nullptr}; }
}  // namespace orlo::shell
