/*
 * Parses capability documents from outside text into a CapabilityGrant, and reports every failure
 * as an InvalidData error whose text starts with "invalid capability: ". parse_capability first
 * rejects text nested too deeply, then parses it. It requires an object that has both `identifier`
 * and `permissions`, then passes each top-level key to read_field. read_field hands the key to the
 * string, string-list or `remote` reader, and each of these writes into the same grant. An outer
 * catch turns any other exception into the same kind of error.
 */
#include "shell/acl/capability.hpp"

#include <exception>
#include <string>

#include "shell/json.hpp"
#include "shell/json_text.hpp"

namespace orlo::shell {

namespace {

Error invalid(std::string text) {
  return Error("invalid capability: " + text, ErrorKind::InvalidData);
}

// `key` is used only in the error text; the value must be a JSON string, so a number or null
// fails.
Result<std::string> read_string(const Json& value, const std::string& key) {
  if (!value.is_string()) return invalid("`" + key + "` must be a string");
  return value.get<std::string>();
}

// One non-string element fails the whole list, so no partial list is returned; an empty array
// gives an empty vector.
Result<std::vector<std::string>> read_strings(const Json& value, const std::string& key) {
  if (!value.is_array()) return invalid("`" + key + "` must be an array of strings");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return invalid("`" + key + "` must be an array of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// `urls` is checked before the loop, so `{}` reports the missing field rather than passing. Any
// other key fails even when `urls` is present.
Status read_remote(const Json& value, CapabilityGrant& grant) {
  if (!value.is_object()) return invalid("`remote` must be an object");
  if (!value.contains("urls")) return invalid("missing field `remote.urls`");
  for (const auto& [key, item] : value.items()) {
    if (key != "urls") return invalid("unknown field `remote." + key + "`");
    auto urls = read_strings(item, "remote.urls");
    if (!urls) return urls.error();
    // Assigning here makes the optional present even for `"urls": []`, which stays distinct from a
    // grant with no `remote` at all.
    grant.remote_urls = std::move(*urls);
  }
  return ok();
}

Status read_field(const std::string& key, const Json& value, CapabilityGrant& grant) {
  // `$schema` is type-checked but its value is not kept in the grant.
  if (key == "$schema") {
    auto text = read_string(value, key);
    return text ? ok() : Status(text.error());
  }
  if (key == "identifier" || key == "description") {
    auto text = read_string(value, key);
    if (!text) return text.error();
    (key == "identifier" ? grant.identifier : grant.description) = std::move(*text);
    return ok();
  }
  if (key == "local") {
    // Only a JSON boolean is taken; the string "true" or the number 1 fails.
    if (!value.is_boolean()) return invalid("`local` must be a boolean");
    grant.local = value.get<bool>();
    return ok();
  }
  if (key == "remote") return read_remote(value, grant);
  // Each list replaces the grant's vector as a whole, keeping the document's order.
  if (key == "windows" || key == "webviews" || key == "permissions") {
    auto list = read_strings(value, key);
    if (!list) return list.error();
    (key == "windows"    ? grant.windows
     : key == "webviews" ? grant.webviews
                         : grant.permissions) = std::move(*list);
    return ok();
  }
  // Anything else (a platform filter included) is refused rather than silently ignored, so a
  // grant never applies wider than its document says.
  return invalid("unknown field `" + key + "`");
}

}  // namespace

Result<CapabilityGrant> parse_capability(std::string_view text) {
  try {
    // The depth check runs on the raw text before the parser sees it, so a deeply nested document
    // fails without being parsed.
    if (json_nests_too_deep(text))
      return invalid("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    Json doc;
    try {
      doc = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
      return invalid(e.what());
    }
    if (!doc.is_object()) return invalid("the document must be an object");
    // Required fields are checked before any field is read. A document that lacks `identifier` and
    // also has an unknown key therefore reports the missing field.
    for (const char* required : {"identifier", "permissions"}) {
      if (!doc.contains(required)) return invalid(std::string("missing field `") + required + "`");
    }
    CapabilityGrant grant;
    for (const auto& [key, value] : doc.items()) {
      // Reading stops at the first failing field; the partly filled grant is dropped.
      if (auto status = read_field(key, value, grant); !status) return status.error();
    }
    // A present but empty `identifier` ("") is refused after all fields have been read.
    if (grant.identifier.empty()) return invalid("`identifier` must not be empty");
    return grant;
  } catch (const std::exception& e) {
    return invalid(e.what());
  }
}

}  // namespace orlo::shell
