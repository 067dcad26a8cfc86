// The open hidden settings pages, by index. An index stays valid for the life of the
// application: slots are emptied, never reused or compacted. Pages are handed out shared, so a
// holder keeps its page however the list grows. UI thread only (the polling flag excepted).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/window.hpp"

namespace orlo {

enum class SettingsPageStatus : uint8_t { Applying = 0, Finished = 1, Watching = 2 };

struct SettingsPage {
  std::string base_url;  // "chrome-extension://<id>/"
  std::string folder;
  std::string last_id;  // of the last snapshot kept from this page
  bool incognito = false;
  SettingsPageStatus status = SettingsPageStatus::Watching;
  shell::HiddenWebViewHandle view;
};

class SettingsPageRegistry {
 public:
  size_t add(SettingsPage page);
  // Empties the slot and hands its page out; none when it held none.
  std::shared_ptr<SettingsPage> take(size_t index);
  // The page at the index; null when the slot is empty or was never made.
  std::shared_ptr<SettingsPage> at(size_t index) const;
  // Index and web view of every occupied slot, in index order.
  std::vector<std::pair<size_t, shell::HiddenWebViewHandle>> live() const;
  bool empty() const;

  // Hidden web views asked for whose creation has not been reported yet.
  size_t pending() const { return pending_; }
  void set_pending(size_t count) { pending_ = count; }
  void count_down_pending() { pending_ = pending_ > 0 ? pending_ - 1 : 0; }

  // Set until polling stops; it never starts again for the same application. Read by the
  // polling task.
  bool polling() const { return polling_.load(); }
  void stop_polling() { polling_ = false; }
  // Clears the flag when no page is open and none is being made.
  void stop_polling_when_idle();

 private:
  std::vector<std::shared_ptr<SettingsPage>> slots_;
  size_t pending_ = 0;
  std::atomic<bool> polling_{true};
};

}  // namespace orlo
