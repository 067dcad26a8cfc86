// One storage area of an extension ("local" or "sync"): a JSON object of items, with the
// semantics of `storage.<area>.get/set/remove/clear` and the changes `onChanged` reports.
#pragma once

#include <string>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo::shell::webext {

class StorageArea {
 public:
  StorageArea() = default;
  // The saved text of an area; text that is not a JSON object gives an empty area and an error.
  static Result<StorageArea> load(const std::string& text);
  std::string save() const;

  // `keys`: null (everything), a key, a list of keys, or an object of keys with defaults.
  Result<Json> get(const Json& keys) const;
  // Each returns the changes: key to {"oldValue", "newValue"}, present only where the item
  // really changed; an empty object when nothing did.
  Result<Json> set(const Json& items);
  Result<Json> remove(const Json& keys);
  Json clear();

  const Json& items() const { return items_; }

 private:
  Json items_ = Json::object();
};

}  // namespace orlo::shell::webext
