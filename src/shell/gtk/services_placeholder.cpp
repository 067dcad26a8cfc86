// Stand-ins for the gtk services until their real bodies land; removed at merge.
#include "shell/gtk/services_gtk.hpp"

namespace orlo::shell::gtk {

namespace {
class NoNotifications : public NotificationService {
 public:
  void show(const NotificationRequest&, std::function<void(Status)> done) override {
    // The callback, when one is given, is called at once with the error.
    if (done) done(Error("notifications are not available"));
  }
};
class NoOpener : public OpenerService {
 public:
  Status open_url(const std::string&) override { return Error("opening is not available"); }
  Status reveal_in_folder(const std::string&) override { return Error("reveal is not available"); }
};
// build_tray fails for every description, so no tray id is ever handed out.
class NoTrays : public TrayHost {
 public:
  Result<std::string> build_tray(App&, const TrayDescription&) override {
    return Error("trays are not available");
  }
  // No tray was ever built, so no id can be found; this always reports that nothing was removed.
  bool remove_tray(const std::string&) override { return false; }
};
}  // namespace

std::unique_ptr<NotificationService> make_notification_service() {
  return std::make_unique<NoNotifications>();
}
std::unique_ptr<OpenerService> make_opener_service() { return std::make_unique<NoOpener>(); }
// Fails for every app and handler, so a caller must run without global shortcuts.
Result<std::unique_ptr<ShortcutService>> make_shortcut_service(App&, ShortcutHandler) {
  return Error("global shortcuts are not available");
}
// Every path fails, whatever file it names.
Result<Image> load_image_file(const std::string&) {
  return Error("image loading is not available");
}
// Hands out the host whose build_tray always fails.
std::unique_ptr<TrayHost> make_tray_host() { return std::make_unique<NoTrays>(); }

}  // namespace orlo::shell::gtk
