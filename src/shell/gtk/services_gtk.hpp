// The gtk backend's services, made by the backend when it starts. Kept apart from the window
// code of the backend.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/services.hpp"

namespace orlo::shell::gtk {

std::unique_ptr<NotificationService> make_notification_service();
std::unique_ptr<OpenerService> make_opener_service();
Result<std::unique_ptr<ShortcutService>> make_shortcut_service(App& app, ShortcutHandler handler);
Result<Image> load_image_file(const std::string& path);
Result<Image> decode_image(std::string_view bytes, uint32_t max_edge);

// The notification-area icons.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual Result<std::string> build_tray(App& app, const TrayDescription& description) = 0;
  virtual bool remove_tray(const std::string& id) = 0;
  // A host displays one of the trays.
  virtual bool icon_shown() const = 0;
  // Shows the text beside every tray's icon where the host shows labels; "" shows none.
  virtual void set_label(const std::string& label) = 0;
};
std::unique_ptr<TrayHost> make_tray_host();

// The application's count on the desktop's launcher (its dock or task-bar entry).
class LauncherCount {
 public:
  virtual ~LauncherCount() = default;
  // Shows the number, or none, and whether the application asks for attention; UI thread.
  // Never waits on the desktop.
  virtual void set(std::optional<int64_t> count, bool urgent) = 0;
};
// For the launcher entry of the desktop file `desktop_id` ("com.example.app.desktop").
std::unique_ptr<LauncherCount> make_launcher_count(const std::string& desktop_id);

}  // namespace orlo::shell::gtk
