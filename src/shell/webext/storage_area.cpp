/*
 * Keeps one extension storage area as a single JSON object and carries out get, set, remove and
 * clear on it. load accepts only text that parses to an object, and save writes the object back as
 * compact text. Each changing call updates the object and returns a change record for each key
 * whose value really changed, in the shape onChanged reports. key_list lets get and remove accept
 * either a single key or a list of keys.
 */
#include "shell/webext/storage_area.hpp"

#include "shell/json_text.hpp"

namespace orlo::shell::webext {

namespace {

// A string becomes a one-element list and an array becomes its strings in order, with duplicates
// kept. Any non-string element fails the whole call, so no partial list is returned.
Result<std::vector<std::string>> key_list(const Json& keys) {
  std::vector<std::string> out;
  if (keys.is_string()) {
    out.push_back(keys.get<std::string>());
    return out;
  }
  if (!keys.is_array()) return Error("keys must be a string or a list of strings");
  for (const auto& key : keys) {
    if (!key.is_string()) return Error("keys must be a string or a list of strings");
    out.push_back(key.get<std::string>());
  }
  return out;
}

}  // namespace

Result<StorageArea> StorageArea::load(const std::string& text) {
  StorageArea area;
  auto parsed = parse_json(text);
  if (!parsed) return Error("the stored items are " + parsed.error().text, ErrorKind::InvalidData);
  if (!parsed->is_object())
    return Error("the stored items are not a JSON object", ErrorKind::InvalidData);
  // The parsed value replaces the empty area only after both checks pass, so a loaded area always
  // holds an object.
  area.items_ = std::move(*parsed);
  return area;
}

std::string StorageArea::save() const {
  // Compact output with no indentation; strings that are not valid UTF-8 get replacement
  // characters instead of making dump throw.
  return items_.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> StorageArea::get(const Json& keys) const {
  // Null returns a copy of every item.
  if (keys.is_null()) return items_;
  Json found = Json::object();
  if (keys.is_object()) {
    // In the object form each key gets its stored value, or its default when absent, so every
    // requested key appears in the result.
    for (const auto& [key, fallback] : keys.items()) {
      auto it = items_.find(key);
      found[key] = it != items_.end() ? *it : fallback;
    }
    return found;
  }
  auto list = key_list(keys);
  if (!list) return list.error();
  // Keys that are not stored are left out of the result.
  for (const auto& key : *list)
    if (auto it = items_.find(key); it != items_.end()) found[key] = *it;
  return found;
}

Result<Json> StorageArea::set(const Json& items) {
  if (!items.is_object()) return Error("items must be an object");
  Json changes = Json::object();
  for (const auto& [key, value] : items.items()) {
    auto it = items_.find(key);
    // A value equal to the stored one is skipped, so setting {"a":1} when a is already 1 returns
    // {}.
    if (it != items_.end() && *it == value) continue;
    Json change = {{"newValue", value}};
    // oldValue is added only when the key existed, so a new key yields just {"newValue": ...}.
    if (it != items_.end()) change["oldValue"] = *it;
    changes[key] = std::move(change);
    items_[key] = value;
  }
  return changes;
}

Result<Json> StorageArea::remove(const Json& keys) {
  auto list = key_list(keys);
  if (!list) return list.error();
  Json changes = Json::object();
  for (const auto& key : *list) {
    auto it = items_.find(key);
    if (it == items_.end()) continue;
    changes[key] = {{"oldValue", *it}};
    items_.erase(it);
  }
  return changes;
}

Json StorageArea::clear() {
  Json changes = Json::object();
  // Each item is recorded with its old value before the object is emptied; an empty area gives {}.
  for (const auto& [key, value] : items_.items()) changes[key] = {{"oldValue", value}};
  items_ = Json::object();
  return changes;
}

}  // namespace orlo::shell::webext
