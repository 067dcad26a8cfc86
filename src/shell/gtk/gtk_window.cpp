// The native window half of GtkShellWindow: building, window operations and window events.
#include "shell/gtk/gtk_window.hpp"

#include <utility>

#include "shell/gtk/channel.hpp"
#include "shell/gtk/extension_runtime.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/leave_page.hpp"
#include "shell/gtk/native_webview.hpp"
#include "shell/gtk/printing.hpp"
#include "shell/gtk/profiles.hpp"
#include "shell/gtk/script_group.hpp"
#include "shell/gtk/theme.hpp"
#include "shell/gtk/view_signals.hpp"
#include "shell/gtk/x11_window.hpp"
#include "shell/start_marks.hpp"

namespace orlo::shell::gtk {

namespace {

// Object-data key by which each view points back to its window; build sets it and on_destroyed
// clears it.
constexpr const char* kWindowKey = "orlo-shell-window";

// Each window gets settings of its own, so a user agent set for one window reaches no other.
GRef<WebKitSettings> make_settings(const WindowDescription& description) {
  GRef<WebKitSettings> owned = adopt_gref(webkit_settings_new());
  WebKitSettings* settings = owned.get();
  // Every window a script asks for reaches the new-window request, which allows it for a while
  // after the user's last input as browsers do (the engine's own allowance is far shorter).
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // Calls and meetings: the page asks for devices, the user answers in a prompt.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  if (description.user_agent)
    webkit_settings_set_user_agent(settings, description.user_agent->c_str());
  return owned;
}

GRef<GdkPixbuf> pixbuf_from(const Image& image) {
  // The pixel bytes must be exactly width times height times 4 (RGBA, 8 bits each): a 2x2 image
  // needs 16 bytes. Any other size, or an empty side, gives no pixbuf.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != size_t(image.width) * image.height * 4)
    return nullptr;
  // The pixbuf keeps its own reference to the bytes.
  GRef<GBytes> bytes = adopt_gref(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return adopt_gref(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkBackend& backend, App& app, WindowDescription description)
    : backend_(backend),
      app_(app),
      description_(std::move(description)),
      native_(std::make_unique<GtkNativeWebView>(*this)) {}

GtkShellWindow::~GtkShellWindow() = default;

// Gives nullptr for a view that build did not make, and for one whose window has already been
// destroyed.
GtkShellWindow* GtkShellWindow::of_view(WebKitWebView* view) {
  return static_cast<GtkShellWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey));
}

Status GtkShellWindow::build(WebKitWebContext* context, WebKitWebView* related) {
  related_ = related;
  GtkShellWindow* opener = related ? of_view(related) : nullptr;
  // A pop-up shares its opener's script group, so both views use one user-content manager; an
  // unrelated window, or an opener without a group, gets a new group.
  scripts_ = opener && opener->scripts_ ? opener->scripts_ : std::make_shared<ScriptGroup>();
  GRef<WebKitSettings> settings = make_settings(description_);
  // Muted media plays by itself; media with sound once the user has acted in the page.
  GRef<WebKitWebsitePolicies> policies = adopt_gref(webkit_website_policies_new_with_policies(
      "autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr));
  // A view made for a page's window.open shares its opener's process, so window.opener works.
  if (related)
    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", scripts_->manager(),
        "settings", settings.get(), "website-policies", policies.get(), nullptr));
  else
    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", scripts_->manager(),
        "settings", settings.get(), "website-policies", policies.get(), nullptr));
  start_mark("web view made");
  // The back pointer is set before any signal is connected, so every handler that looks the window
  // up through of_view finds it.
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  // The page id names this view in the script group; on_destroyed removes the same id.
  page_id_ = webkit_web_view_get_page_id(view_);
  // The group keeps the scripts from here on; the window does not need a copy of its own.
  scripts_->add_view(page_id_, description_.label, std::exchange(description_.scripts, {}));

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // From here on, the window keeps a shared reference to itself until the reset that on_destroyed
  // posts, so it outlives the raw pointers handed to GTK. shared_from_this requires that a
  // shared_ptr already owns the window, as create_window arranges.
  keep_alive_ = shared_from_this();
  apply_description();
  // Signals and the page channel are connected before the first load starts below, so that load's
  // events reach them.
  connect_window_signals();
  connect_view_signals();
  connect_channel(*this, view_);
  // Only profiles that have an extension runtime attach the window to it.
  if (ExtensionRuntime* extensions =
          backend_.profiles().extensions_of(webkit_web_view_get_context(view_)))
    extensions->attach_window(*this);

  if (related) {
    // WebKit loads the requested page itself; the window appears once the page asks for it.
    watch_ready_to_show(*this);
  } else {
    // When the description says the start address is replaced at once, nothing is loaded here and
    // the first navigation is left to that replacement.
    if (!description_.start_url_replaced_at_once) {
      webkit_web_view_load_uri(view_, start_address(description_).c_str());
      start_mark("web view loading");
    }
  }
  // Once the page is under way: its load does not wait for the icon to be decoded.
  apply_window_icon();
  // A pop-up is shown through the ready-to-show watch instead; an unrelated hidden window is only
  // realised, while idle.
  if (!related && description_.visible)
    gtk_widget_show(window_);
  else if (!related)
    realize_when_idle();
  return ok();
}

// The idle source holds only a weak pointer, so it never keeps a destroyed window alive; low
// priority lets the page's own work come first. The destroy-notify frees the weak pointer whether
// the callback ran or the source was removed.
void GtkShellWindow::realize_when_idle() {
  // A window that starts hidden is made ready while its page loads, so that showing it when the
  // load ends only maps it.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        // Fails when the last owner let go of the window before the idle callback ran.
        auto window = static_cast<std::weak_ptr<Window>*>(data)->lock();
        auto* self = static_cast<GtkShellWindow*>(window.get());
        if (self && !self->destroyed() && self->view_) gtk_widget_realize(GTK_WIDGET(self->view_));
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<Window>(shared_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<Window>*>(data); });
}

void GtkShellWindow::apply_description() {
  GtkWindow* window = GTK_WINDOW(window_);
  const auto& d = description_;
  gtk_window_set_title(window, d.title.c_str());
  gtk_window_set_resizable(window, d.resizable);
  // With no inner size the window starts at 800x600. A pop-up that asked for width 400 and height
  // 0 gets 400x600: a side of 0 or less keeps the size it already has.
  Size size = d.inner_size.value_or(Size{800, 600});
  if (d.popup_features && d.popup_features->size) {
    // A page that gave one side only keeps the window's own other side.
    if (d.popup_features->size->width > 0) size.width = d.popup_features->size->width;
    if (d.popup_features->size->height > 0) size.height = d.popup_features->size->height;
  }
  // A default size applies only until the window is first shown; set_size resizes it later.
  gtk_window_set_default_size(window, static_cast<int>(size.width), static_cast<int>(size.height));
  if (d.popup_features && d.popup_features->position)
    gtk_window_move(window, static_cast<int>(d.popup_features->position->x),
                    static_cast<int>(d.popup_features->position->y));
  if (d.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(d.min_inner_size->width);
    hints.min_height = static_cast<int>(d.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) gtk_window_fullscreen(window);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_decorated(window, d.decorations);
  // With focused false, the window does not take focus when it is mapped.
  gtk_window_set_focus_on_map(window, d.focused);
  // The theme is stored so theme() returns it; without one, theme() gives the system theme.
  if (d.theme) {
    theme_ = d.theme;
    apply_theme(theme_);
  }
}

void GtkShellWindow::apply_window_icon() {
  // A missing or malformed default icon is skipped here without error, unlike set_icon.
  if (const LazyImage& icon = app_.default_window_icon()) {
    if (GRef<GdkPixbuf> pixbuf = pixbuf_from(*icon))
      gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
  }
}

void GtkShellWindow::connect_window_signals() {
  // Handlers get the raw window pointer; keep_alive_ keeps that object alive until after the
  // destroy signal.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  watch_printing(*this);
}

void GtkShellWindow::connect_view_signals() { gtk::connect_view_signals(*this); }

// Always returns TRUE, so GTK never destroys the window itself: only the hook's refusal or the
// page's answer decides, and destruction comes later by gtk_widget_destroy.
gboolean GtkShellWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // TRUE keeps the window: the window-event hook prevented the close.
  if (self->app_.emit_close_requested(self->handle())) return TRUE;
  // The page has its say first (unsaved work); the window goes once it agrees.
  auto keep = self->handle();
  ask_to_leave(self->view_, [keep](bool leave) {
    auto* window = static_cast<GtkShellWindow*>(keep.get());
    // The window may have been destroyed while the page was asked, so both the flag and the widget
    // are checked.
    if (leave && !window->destroyed() && window->window_) gtk_widget_destroy(window->window_);
  });
  return TRUE;
}

// Callable from any thread; a window already gone answers true at once, since nothing is left to
// keep.
void GtkShellWindow::ask_page_to_leave(std::function<void(bool leave)> answer) {
  auto run = [self = handle(), answer = std::move(answer)] {
    auto* window = static_cast<GtkShellWindow*>(self.get());
    if (window->destroyed() || !window->view_)
      answer(true);
    else
      ask_to_leave(window->view_, answer);
  };
  if (app_.is_ui_thread())
    run();
  else
    app_.post_to_ui_thread(std::move(run));
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->on_destroyed();
}

void GtkShellWindow::on_destroyed() {
  // exchange makes the cleanup run once, however many times it is reached.
  if (destroyed_.exchange(true)) return;
  // The handle taken first keeps the object alive through the events emitted below.
  auto self = handle();
  if (view_) {
    // Disconnecting every view handler that carries this window stops late view signals from
    // reaching it.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_set_data(G_OBJECT(view_), kWindowKey, nullptr);
  }
  view_ = nullptr;
  window_ = nullptr;
  // The group outlives this view when pop-ups share it; the view's scripts go now.
  if (scripts_) scripts_->remove_view(page_id_);
  app_.emit_window_event(self, WindowEvent{WindowEventKind::Destroyed});
  app_.forget_window(description_.label);
  // Released after this signal has finished with the object.
  app_.post_to_ui_thread([self] { static_cast<GtkShellWindow*>(self.get())->keep_alive_.reset(); });
}

// The cached state answers is_fullscreen and is_minimized; it holds the last event's state and no
// flags before the first event.
gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<GtkShellWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->app_.emit_window_event(self->handle(), WindowEvent{WindowEventKind::Focused});
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->app_.emit_window_event(self->handle(), WindowEvent{WindowEventKind::Unfocused});
  return FALSE;
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // The first configure event counts as both a move and a resize; later ones only as what changed:
  // a new position at the same size emits Moved alone. Resized is emitted before Moved.
  const bool moved =
      !self->have_configure_ || event->x != self->last_x_ || event->y != self->last_y_;
  const bool resized = !self->have_configure_ || event->width != self->last_width_ ||
                       event->height != self->last_height_;
  self->have_configure_ = true;
  self->last_x_ = event->x;
  self->last_y_ = event->y;
  self->last_width_ = event->width;
  self->last_height_ = event->height;
  if (resized) self->app_.emit_window_event(self->handle(), WindowEvent{WindowEventKind::Resized});
  if (moved) self->app_.emit_window_event(self->handle(), WindowEvent{WindowEventKind::Moved});
  return FALSE;
}

Status GtkShellWindow::alive() const {
  // For a window labelled "main" the error reads: the window "main" is destroyed.
  if (destroyed_) return Error("the window \"" + description_.label + "\" is destroyed");
  return ok();
}

// --- window operations ---

Status GtkShellWindow::show() {
  return on_ui<Status>([this]() -> Status {
    gtk_widget_show(window_);
    return ok();
  });
}

Status GtkShellWindow::hide() {
  return on_ui<Status>([this]() -> Status {
    gtk_widget_hide(window_);
    return ok();
  });
}

Status GtkShellWindow::focus() {
  return on_ui<Status>([this]() -> Status {
    gtk_window_present(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::minimize() {
  return on_ui<Status>([this]() -> Status {
    gtk_window_iconify(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::unminimize() {
  return on_ui<Status>([this]() -> Status {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::maximize() {
  return on_ui<Status>([this]() -> Status {
    gtk_window_maximize(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::unmaximize() {
  return on_ui<Status>([this]() -> Status {
    gtk_window_unmaximize(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::toggle_maximize() {
  return on_ui<Status>([this]() -> Status {
    if (gtk_window_is_maximized(GTK_WINDOW(window_)))
      gtk_window_unmaximize(GTK_WINDOW(window_));
    else
      gtk_window_maximize(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::set_fullscreen(bool on) {
  return on_ui<Status>([this, on]() -> Status {
    if (on)
      gtk_window_fullscreen(GTK_WINDOW(window_));
    else
      gtk_window_unfullscreen(GTK_WINDOW(window_));
    return ok();
  });
}

Result<bool> GtkShellWindow::is_fullscreen() {
  // Read from the last window-state event, not asked of the display.
  return on_ui<Result<bool>>(
      [this]() -> Result<bool> { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
}

Status GtkShellWindow::set_decorations(bool on) {
  return on_ui<Status>([this, on]() -> Status {
    gtk_window_set_decorated(GTK_WINDOW(window_), on);
    return ok();
  });
}

Status GtkShellWindow::set_always_on_top(bool on) {
  return on_ui<Status>([this, on]() -> Status {
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    return ok();
  });
}

Status GtkShellWindow::set_resizable(bool on) {
  return on_ui<Status>([this, on]() -> Status {
    gtk_window_set_resizable(GTK_WINDOW(window_), on);
    return ok();
  });
}

Status GtkShellWindow::set_size(Size logical) {
  // Sizes are truncated and kept at least 1 pixel: a width of 0.4 becomes 1.
  return on_ui<Status>([this, logical]() -> Status {
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, static_cast<int>(logical.width)),
                      std::max(1, static_cast<int>(logical.height)));
    return ok();
  });
}

Status GtkShellWindow::set_min_size(std::optional<Size> logical) {
  // No size clears the minimum: the hints go out with an empty mask.
  return on_ui<Status>([this, logical]() -> Status {
    GdkGeometry hints{};
    if (logical) {
      hints.min_width = static_cast<int>(logical->width);
      hints.min_height = static_cast<int>(logical->height);
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints,
                                  logical ? GDK_HINT_MIN_SIZE : GdkWindowHints(0));
    return ok();
  });
}

Status GtkShellWindow::set_title(const std::string& title) {
  return on_ui<Status>([this, title]() -> Status {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    return ok();
  });
}

Result<std::string> GtkShellWindow::title() {
  return on_ui<Result<std::string>>([this]() -> Result<std::string> {
    const char* text = gtk_window_get_title(GTK_WINDOW(window_));
    return std::string(text ? text : "");
  });
}

Status GtkShellWindow::set_theme(std::optional<Theme> theme) {
  return on_ui<Status>([this, theme]() -> Status {
    theme_ = theme;
    apply_theme(theme);
    return ok();
  });
}

Result<Theme> GtkShellWindow::theme() {
  // An explicit theme wins; otherwise the system theme is reported.
  return on_ui<Result<Theme>>(
      [this]() -> Result<Theme> { return theme_.value_or(system_theme()); });
}

Status GtkShellWindow::set_icon(const LazyImage& icon) {
  // The image is shared, not copied, on its way to the UI thread.
  return on_ui<Status>([this, icon]() -> Status {
    // A missing image or one whose byte count does not match its size is refused with an
    // invalid-input error.
    GRef<GdkPixbuf> pixbuf = icon ? pixbuf_from(*icon) : nullptr;
    if (!pixbuf) return Error("the icon image is empty or malformed", ErrorKind::InvalidInput);
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
    return ok();
  });
}

Status GtkShellWindow::set_badge_count(std::optional<int64_t> count) {
  // The desktop shows one count per application, not per window.
  return on_ui<Status>([this, count]() -> Status {
    // A count of none without a flag clears the badge everywhere, since show_badge is shared by
    // every window.
    backend_.show_badge(app_, count, false);
    return ok();
  });
}

Status GtkShellWindow::set_badge_flag() {
  return on_ui<Status>([this]() -> Status {
    // The flag carries no number, so the launcher shows the urgent hint and the tray a dot.
    backend_.show_badge(app_, std::nullopt, true);
    return ok();
  });
}

Result<bool> GtkShellWindow::is_visible() {
  return on_ui<Result<bool>>(
      [this]() -> Result<bool> { return gtk_widget_get_visible(window_) != 0; });
}

Result<bool> GtkShellWindow::is_minimized() {
  return on_ui<Result<bool>>(
      [this]() -> Result<bool> { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

Result<bool> GtkShellWindow::is_maximized() {
  return on_ui<Result<bool>>(
      [this]() -> Result<bool> { return gtk_window_is_maximized(GTK_WINDOW(window_)) != 0; });
}

Status GtkShellWindow::start_dragging() {
  return on_ui<Status>([this]() -> Status {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return Error("no pointer to drag with");
    int x = 0, y = 0;
    // The drag starts at the pointer's screen position, as if button 1 had been pressed there.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return ok();
  });
}

Status GtkShellWindow::close() {
  // Goes through delete-event, so the window-event hook sees the close request.
  return on_ui<Status>([this]() -> Status {
    gtk_window_close(GTK_WINDOW(window_));
    return ok();
  });
}

Result<WindowGeometry> GtkShellWindow::geometry() {
  return on_ui<Result<WindowGeometry>>([this]() -> Result<WindowGeometry> {
    GtkWindow* window = GTK_WINDOW(window_);
    // Positions and sizes are reported in device pixels: a window of 800x600 at scale 2 reports
    // 1600x1200.
    const double scale = gtk_widget_get_scale_factor(window_);
    WindowGeometry g;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    g.x = x * scale;
    g.y = y * scale;
    g.width = width * scale;
    g.height = height * scale;
    g.maximized = gtk_window_is_maximized(window);
    g.visible = gtk_widget_get_visible(window_);
    g.decorated = gtk_window_get_decorated(window);
    g.fullscreen = (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return g;
  });
}

Status GtkShellWindow::apply_geometry(const WindowGeometry& g, uint32_t flags) {
  // Only the fields whose flags are set are applied, in the order decorations, size, position,
  // maximised, fullscreen, visibility. Device pixels are divided by the scale, so a width of 1600
  // at scale 2 sets 800; a size with a side of 0 or less is skipped.
  return on_ui<Status>([this, g, flags]() -> Status {
    GtkWindow* window = GTK_WINDOW(window_);
    const double scale = gtk_widget_get_scale_factor(window_);
    if (flags & geometry_flags::kDecorations) gtk_window_set_decorated(window, g.decorated);
    if ((flags & geometry_flags::kSize) && g.width > 0 && g.height > 0)
      gtk_window_resize(window, static_cast<int>(g.width / scale),
                        static_cast<int>(g.height / scale));
    if (flags & geometry_flags::kPosition)
      gtk_window_move(window, static_cast<int>(g.x / scale), static_cast<int>(g.y / scale));
    if (flags & geometry_flags::kMaximized) {
      if (g.maximized)
        gtk_window_maximize(window);
      else
        gtk_window_unmaximize(window);
    }
    if (flags & geometry_flags::kFullscreen) {
      if (g.fullscreen)
        gtk_window_fullscreen(window);
      else
        gtk_window_unfullscreen(window);
    }
    if (flags & geometry_flags::kVisible) {
      if (g.visible)
        gtk_widget_show(window_);
      else
        gtk_widget_hide(window_);
    }
    return ok();
  });
}

Result<uintptr_t> GtkShellWindow::native_handle() {
  return on_ui<Result<uintptr_t>>([this]() -> Result<uintptr_t> {
    // Realising makes the native window exist even before the window is shown, so it has an id; an
    // id of 0, as when no X11 window is found, is an error.
    gtk_widget_realize(window_);
    const uintptr_t id = x11_window_id(window_);
    if (id == 0) return Error("the window has no X11 window");
    return id;
  });
}

// --- web view operations ---

Status GtkShellWindow::navigate(const std::string& url) {
  return on_ui<Status>([this, url]() -> Status {
    webkit_web_view_load_uri(view_, url.c_str());
    return ok();
  });
}

Status GtkShellWindow::reload() {
  return on_ui<Status>([this]() -> Status {
    webkit_web_view_reload(view_);
    return ok();
  });
}

Status GtkShellWindow::set_zoom(double factor) {
  // Checked before the call goes to the UI thread; written as "not greater than 0" so that NaN is
  // refused as well.
  if (!(factor > 0)) return Error("the zoom factor must be positive", ErrorKind::InvalidInput);
  return on_ui<Status>([this, factor]() -> Status {
    webkit_web_view_set_zoom_level(view_, factor);
    return ok();
  });
}

Result<std::string> GtkShellWindow::url() {
  return on_ui<Result<std::string>>([this]() -> Result<std::string> {
    const char* uri = webkit_web_view_get_uri(view_);
    return std::string(uri ? uri : "");
  });
}

Result<std::string> GtkShellWindow::document_type() {
  return on_ui<Result<std::string>>([this]() -> Result<std::string> {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    return std::string(type ? type : "");
  });
}

Status GtkShellWindow::eval(const std::string& script) {
  // A window already destroyed fails here; once queued, the call returns ok without waiting. The
  // script's result is not collected, and a window destroyed before the script runs is skipped.
  if (auto status = alive(); !status) return status;
  auto self = handle();
  app_.post_to_ui_thread([self, script] {
    auto* window = static_cast<GtkShellWindow*>(self.get());
    if (window->destroyed()) return;
    webkit_web_view_evaluate_javascript(window->view_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
  return ok();
}

Status GtkShellWindow::with_native_webview(std::function<void(NativeWebView&)> step) {
  // The step runs only while the window lives; a window destroyed before a queued step runs skips
  // it without an error.
  if (auto status = alive(); !status) return status;
  auto self = handle();
  auto run = [self, step = std::move(step)] {
    auto* window = static_cast<GtkShellWindow*>(self.get());
    if (!window->destroyed()) step(*window->native_);
  };
  // Steps keep their order: on the UI thread at once, otherwise queued in order.
  if (app_.is_ui_thread())
    run();
  else
    app_.post_to_ui_thread(std::move(run));
  return ok();
}

}  // namespace orlo::shell::gtk
