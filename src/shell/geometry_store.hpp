// The window-geometry store: the chosen geometry aspects of each window, by label, in one JSON
// file of the application-data folder, put back when a window of that label is created.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/json.hpp"
#include "shell/services.hpp"
#include "shell/window.hpp"

namespace orlo::shell {

class FileGeometryStore : public GeometryStore {
 public:
  // `path` is the file, or the error that kept it from being known (reported by `save`).
  FileGeometryStore(Result<std::string> path, GeometryStoreSettings settings);

  // Saves the aspects in `flags` of every window the label filter admits. Entries of windows
  // that are not open, and aspects not saved now, keep their stored values.
  Status save(App& app, uint32_t flags) override;
  Status save_window(const WindowHandle& window, uint32_t flags) override;
  // Puts the stored aspects that are in the settings' state flags back on a new window the
  // label filter admits. A missing or damaged file restores nothing.
  void restore(const WindowHandle& window);

  // The state file's content as JSON, one entry per label (empty when missing or damaged).
  Json load() const;

 private:
  // Saves the aspects in `flags` of these windows, read-modify-write under the lock.
  Status save_windows(const std::vector<WindowHandle>& windows, uint32_t flags);

  Result<std::string> path_;
  GeometryStoreSettings settings_;
  mutable std::mutex mutex_;  // one read-modify-write of the file at a time
};

// Registers a store under the application's data folder and restores on window creation.
Status install_geometry_store(App& app, GeometryStoreSettings settings);

}  // namespace orlo::shell
