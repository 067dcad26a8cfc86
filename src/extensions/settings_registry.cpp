/*
 * Holds the settings pages in a growing list of shared slots. add appends a page and returns its
 * index, and take empties a slot without shrinking the list, so an index always names the same
 * page or nothing.
 */
#include "extensions/settings_registry.hpp"

namespace orlo {

size_t SettingsPageRegistry::add(SettingsPage page) {
  slots_.push_back(std::make_shared<SettingsPage>(std::move(page)));
  return slots_.size() - 1;
}

std::shared_ptr<SettingsPage> SettingsPageRegistry::take(size_t index) {
  if (index >= slots_.size()) return nullptr;
  // exchange hands the page out and leaves null behind, so a second take of the same index returns
  // null.
  return std::exchange(slots_[index], nullptr);
}

std::shared_ptr<SettingsPage> SettingsPageRegistry::at(size_t index) const {
  if (index >= slots_.size()) return nullptr;
  return slots_[index];
}

std::vector<std::pair<size_t, shell::HiddenWebViewHandle>> SettingsPageRegistry::live() const {
  std::vector<std::pair<size_t, shell::HiddenWebViewHandle>> pages;
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i]) pages.emplace_back(i, slots_[i]->view);
  return pages;
}

bool SettingsPageRegistry::empty() const {
  for (const auto& slot : slots_)
    if (slot) return false;
  return true;
}

void SettingsPageRegistry::stop_polling_when_idle() {
  if (empty() && pending_ == 0) stop_polling();
}

}  // namespace orlo
