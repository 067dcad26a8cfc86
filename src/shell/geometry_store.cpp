/*
 * Keeps the chosen geometry aspects of each window in one JSON object file, keyed by window label.
 * Saving reads the whole file, merges the flagged aspects of each admitted window into its label's
 * entry and writes the object back atomically, so other labels and unsaved aspects keep their
 * stored values. Restoring decodes one entry, keeps only the aspects both present and in the
 * settings' state flags, and applies them. `install_geometry_store` registers the store and hooks
 * `restore` to window creation; one mutex serializes reads and the read-modify-write.
 */
#include "shell/geometry_store.hpp"

#include <filesystem>
#include <system_error>

#include "shell/app.hpp"
#include "shell/json_text.hpp"
#include "shell/paths.hpp"

namespace orlo::shell {

namespace {

// The file's field names, one per aspect.
constexpr const char* kX = "x";
constexpr const char* kY = "y";
constexpr const char* kWidth = "width";
constexpr const char* kHeight = "height";
constexpr const char* kMaximized = "maximized";
constexpr const char* kVisible = "visible";
constexpr const char* kDecorated = "decorated";
constexpr const char* kFullscreen = "fullscreen";

// Checking presence and type before reading keeps a missing or mistyped field from being read;
// such a field counts as absent.
bool has_number(const Json& entry, const char* key) {
  return entry.contains(key) && entry[key].is_number();
}
bool has_bool(const Json& entry, const char* key) {
  return entry.contains(key) && entry[key].is_boolean();
}

Json read_state(const std::string& path) {
  auto text = read_text_file(path);
  // A missing or unreadable file yields an empty object, so the first save starts a fresh file.
  if (!text) return Json::object();
  // A damaged file (a crash mid-write of an older program, a hand edit) is ignored.
  auto state = parse_json(*text);
  // Valid JSON that is not an object, such as an array, is dropped too, because saving indexes the
  // state by label.
  if (state && state->is_object()) return std::move(*state);
  return Json::object();
}

// The stored aspects of one entry as a geometry and the flags of those actually present.
std::pair<WindowGeometry, uint32_t> decode(const Json& entry) {
  WindowGeometry g;
  uint32_t present = 0;
  // A non-object entry gives a default geometry with no flags, so nothing is restored.
  if (!entry.is_object()) return {g, 0};
  // Both fields must be numbers. The size counts only if both are positive: width 0 and height 600
  // are still copied into `g` but get no size flag.
  if (has_number(entry, kWidth) && has_number(entry, kHeight)) {
    g.width = entry[kWidth].get<double>();
    g.height = entry[kHeight].get<double>();
    if (g.width > 0 && g.height > 0) present |= geometry_flags::kSize;
  }
  // Any pair of numbers counts, negative ones included.
  if (has_number(entry, kX) && has_number(entry, kY)) {
    g.x = entry[kX].get<double>();
    g.y = entry[kY].get<double>();
    present |= geometry_flags::kPosition;
  }
  if (has_bool(entry, kMaximized)) {
    g.maximized = entry[kMaximized].get<bool>();
    present |= geometry_flags::kMaximized;
  }
  if (has_bool(entry, kVisible)) {
    g.visible = entry[kVisible].get<bool>();
    present |= geometry_flags::kVisible;
  }
  if (has_bool(entry, kDecorated)) {
    g.decorated = entry[kDecorated].get<bool>();
    present |= geometry_flags::kDecorations;
  }
  if (has_bool(entry, kFullscreen)) {
    g.fullscreen = entry[kFullscreen].get<bool>();
    present |= geometry_flags::kFullscreen;
  }
  return {g, present};
}

void encode(const WindowGeometry& g, uint32_t flags, Json& entry) {
  // A stored entry that is not an object is replaced; an existing object keeps the fields not
  // written below.
  if (!entry.is_object()) entry = Json::object();
  // A maximised or full-screen window's frame is the screen's: keep the last normal size and
  // position, so that leaving the maximised state later gives the window its own size back.
  const bool normal = !g.maximized && !g.fullscreen;
  // With `kSize` flagged on a maximised window, `normal` is false, so the stored width and height
  // stay as they were.
  if ((flags & geometry_flags::kSize) && normal && g.width > 0 && g.height > 0) {
    entry[kWidth] = g.width;
    entry[kHeight] = g.height;
  }
  if ((flags & geometry_flags::kPosition) && normal) {
    entry[kX] = g.x;
    entry[kY] = g.y;
  }
  // The boolean aspects are written whatever the window's state, including the maximised and
  // full-screen flags themselves.
  if (flags & geometry_flags::kMaximized) entry[kMaximized] = g.maximized;
  if (flags & geometry_flags::kVisible) entry[kVisible] = g.visible;
  if (flags & geometry_flags::kDecorations) entry[kDecorated] = g.decorated;
  if (flags & geometry_flags::kFullscreen) entry[kFullscreen] = g.fullscreen;
}

}  // namespace

FileGeometryStore::FileGeometryStore(Result<std::string> path, GeometryStoreSettings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}

Json FileGeometryStore::load() const {
  // With no known path there is nothing to read, and the lock is not taken.
  if (!path_) return Json::object();
  std::lock_guard lock(mutex_);
  return read_state(*path_);
}

Status FileGeometryStore::save(App& app, uint32_t flags) {
  return save_windows(app.list_windows(), flags);
}

Status FileGeometryStore::save_window(const WindowHandle& window, uint32_t flags) {
  if (!window) return Error("no window to save");
  return save_windows({window}, flags);
}

Status FileGeometryStore::save_windows(const std::vector<WindowHandle>& windows, uint32_t flags) {
  // The error keeps the kind of the error that kept the path from being known.
  if (!path_)
    return Error("cannot save the window state: " + path_.error().text, path_.error().kind);
  std::lock_guard lock(mutex_);
  // `read_state` is called directly because the mutex is already held here and `load` would lock
  // it a second time.
  Json state = read_state(*path_);
  for (const auto& window : windows) {
    // Windows the filter rejects are skipped, and their stored entries stay untouched.
    if (settings_.label_filter && !settings_.label_filter(window->label())) continue;
    auto geometry = window->geometry();
    if (!geometry) continue;  // a window destroyed meanwhile keeps its stored entry
    // Indexing by label creates the entry when it is missing, and `encode` turns it into an
    // object.
    encode(*geometry, flags, state[window->label()]);
  }
  const std::filesystem::path file(*path_);
  // If the folder cannot be made, nothing is written and the stored file is unchanged.
  if (auto made = make_private_folder(file.parent_path().string()); !made)
    return Error("cannot save the window state: " + made.error().text, made.error().kind);
  return write_file_atomically(*path_, state.dump(2));
}

void FileGeometryStore::restore(const WindowHandle& window) {
  if (!window || !path_) return;
  if (settings_.label_filter && !settings_.label_filter(window->label())) return;
  Json state = load();
  if (!state.contains(window->label())) return;
  auto [geometry, present] = decode(state[window->label()]);
  // With present = size|position and state flags = size|maximized, only the size is applied.
  const uint32_t flags = present & settings_.state_flags;
  if (flags != 0) (void)window->apply_geometry(geometry, flags);
}

Status install_geometry_store(App& app, GeometryStoreSettings settings) {
  // The name is copied first because `settings` is moved into the store below.
  const std::string file_name = settings.file_name;
  Result<std::string> path = app_data_dir(app);
  // A failed data-folder lookup stays as the path's error and is reported later by `save`.
  if (path) path = *path + "/" + file_name;
  auto store = std::make_shared<FileGeometryStore>(std::move(path), std::move(settings));
  // When registration fails, the new store is dropped and no restore hook is installed.
  if (!app.manage<GeometryStore>(store))
    return Error("a window-geometry store is already registered");
  // The hook holds a shared reference, so the store lives as long as the hook.
  app.on_window_created([store](const WindowHandle& window) { store->restore(window); });
  return ok();
}

}  // namespace orlo::shell
