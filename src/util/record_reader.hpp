// Reads plain records from JSON, either from document text or from an already parsed value.
//
// A record may be given as an object (members by key, in any order, unknown keys skipped) or as
// an array of its keyed fields in declaration order. Errors carry the usual wording of a strict
// JSON reader: "missing field `url`", "duplicate field `windows`", "invalid type: string
// \"false\", expected a boolean", "invalid value: integer `-1`, expected u32", "invalid length 4,
// expected struct OrloConfig with 11 elements", "trailing characters"; text errors end with
// " at line L column C".
//
// The text reader sees every member, so a key given twice is caught; a parsed value has already
// lost its duplicates, its member order and its positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo::records {

// A pull reader over one JSON value. Each read consumes one value; containers are entered with
// `begin_record` / `begin_sequence` and walked with `next_key` / `next_element`.
class Reader {
 public:
  enum class Form { Object, Array };

  virtual ~Reader() = default;

  // Enters the next value as a record; anything but an object or array is an invalid type.
  virtual shell::Result<Form> begin_record(std::string_view expected) = 0;
  // Object form: the next member's key, or none after the closing brace.
  virtual shell::Result<std::optional<std::string>> next_key() = 0;
  // Array form and sequences: true when another element follows.
  virtual shell::Result<bool> next_element() = 0;
  // Closes a record read in array form; elements left over are an error.
  virtual shell::Status end_record_array() = 0;
  // Enters the next value as a list ("a sequence").
  virtual shell::Status begin_sequence() = 0;
  virtual shell::Status end_sequence() = 0;

  virtual shell::Result<bool> read_bool() = 0;
  virtual shell::Result<std::string> read_string() = 0;
  // A string, or null for none.
  virtual shell::Result<std::optional<std::string>> read_optional_string() = 0;
  // Any number, integer or fraction.
  virtual shell::Result<double> read_f64() = 0;
  // An integer 0..4294967295 only.
  virtual shell::Result<uint32_t> read_u32() = 0;
  // Consumes any value, whatever it is.
  virtual shell::Status skip_value() = 0;

  // An error with this message at the current position (text readers add the position).
  virtual shell::Error error(std::string message) const = 0;
};

// Reads from document text, checking its syntax as it goes.
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  shell::Result<Form> begin_record(std::string_view expected) override;
  shell::Result<std::optional<std::string>> next_key() override;
  shell::Result<bool> next_element() override;
  shell::Status end_record_array() override;
  shell::Status begin_sequence() override;
  shell::Status end_sequence() override;
  shell::Result<bool> read_bool() override;
  shell::Result<std::string> read_string() override;
  shell::Result<std::optional<std::string>> read_optional_string() override;
  shell::Result<double> read_f64() override;
  shell::Result<uint32_t> read_u32() override;
  shell::Status skip_value() override;
  shell::Error error(std::string message) const override;

  // After the top-level value: only white space may follow.
  shell::Status finish();

 private:
  struct Number {
    enum Kind { Unsigned, Signed, Float } kind = Unsigned;
    uint64_t u = 0;
    int64_t i = 0;
    double f = 0;
  };

  shell::Error error_at(size_t index, std::string message) const;
  shell::Error peek_error(std::string message) const;
  int peek_ws();
  int peek() const;
  shell::Status value_prefix();
  shell::Status expect_literal(std::string_view rest);
  shell::Result<std::string> parse_string_body();
  shell::Result<Number> parse_number();
  shell::Error invalid_type(std::string_view expected);
  shell::Status enter();
  shell::Status close_sequence();

  std::string_view text_;
  size_t pos_ = 0;
  bool colon_pending_ = false;
  std::vector<bool> first_;  // one entry per open container: no member read yet
  int depth_left_ = 128;
};

// Reads from a parsed value (as the shell hands command arguments over).
class ValueReader final : public Reader {
 public:
  explicit ValueReader(const shell::Json& value) : next_(&value) {}

  shell::Result<Form> begin_record(std::string_view expected) override;
  shell::Result<std::optional<std::string>> next_key() override;
  shell::Result<bool> next_element() override;
  shell::Status end_record_array() override;
  shell::Status begin_sequence() override;
  shell::Status end_sequence() override;
  shell::Result<bool> read_bool() override;
  shell::Result<std::string> read_string() override;
  shell::Result<std::optional<std::string>> read_optional_string() override;
  shell::Result<double> read_f64() override;
  shell::Result<uint32_t> read_u32() override;
  shell::Status skip_value() override;
  shell::Error error(std::string message) const override;

 private:
  struct Frame {
    const shell::Json* container;
    shell::Json::const_iterator it;
  };
  const shell::Json* take();

  const shell::Json* next_ = nullptr;
  std::vector<Frame> frames_;
};

// How a field behaves when its key (object form) or its element (array form) is absent.
enum class Presence {
  Required,          // missing field / invalid length
  Default,           // takes the record's default in both forms
  OptionalInObject,  // an optional value: none when the key is absent, but needed in an array
};

template <class T>
struct Field {
  std::string_view key;
  Presence presence = Presence::Required;
  std::function<shell::Status(Reader&, T&)> read;
};

template <class T>
struct RecordSpec {
  std::string_view name;  // "OrloConfig": expectations read "struct OrloConfig"
  std::vector<Field<T>> fields;

  // The field's position in declaration order; exact, byte-wise comparison.
  std::optional<size_t> key_index(std::string_view key) const {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].key == key) return i;
    return std::nullopt;
  }
};

// Reads one value into a field of a plain type.
shell::Status read_into(Reader& r, bool& out);
shell::Status read_into(Reader& r, std::string& out);
shell::Status read_into(Reader& r, std::optional<std::string>& out);
shell::Status read_into(Reader& r, double& out);
shell::Status read_into(Reader& r, uint32_t& out);
shell::Status read_into(Reader& r, std::vector<std::string>& out);

template <class T, class M>
Field<T> field(std::string_view key, M T::*member, Presence presence = Presence::Required) {
  return {key, presence, [member](Reader& r, T& out) { return read_into(r, out.*member); }};
}

template <class T>
shell::Result<T> read_record(Reader& r, const RecordSpec<T>& spec) {
  const std::string expected = "struct " + std::string(spec.name);
  auto form = r.begin_record(expected);
  if (!form) return form.error();
  T out{};
  const size_t n = spec.fields.size();
  if (*form == Reader::Form::Object) {
    std::vector<bool> seen(n, false);
    for (;;) {
      auto key = r.next_key();
      if (!key) return key.error();
      if (!*key) break;
      auto index = spec.key_index(**key);
      if (!index) {
        if (auto s = r.skip_value(); !s) return s.error();
        continue;
      }
      if (seen[*index]) return r.error("duplicate field `" + **key + "`");
      if (auto s = spec.fields[*index].read(r, out); !s) return s.error();
      seen[*index] = true;
    }
    for (size_t i = 0; i < n; ++i)
      if (!seen[i] && spec.fields[i].presence == Presence::Required)
        return r.error("missing field `" + std::string(spec.fields[i].key) + "`");
    return out;
  }
  for (size_t i = 0; i < n; ++i) {
    auto more = r.next_element();
    if (!more) return more.error();
    if (*more) {
      if (auto s = spec.fields[i].read(r, out); !s) return s.error();
      continue;
    }
    if (spec.fields[i].presence == Presence::Default) continue;
    (void)r.end_record_array();  // the error names the position after the array
    return r.error("invalid length " + std::to_string(i) + ", expected " + expected + " with " +
                   std::to_string(n) + " elements");
  }
  if (auto s = r.end_record_array(); !s) return s.error();
  return out;
}

// A list of records.
template <class T>
shell::Status read_record_list(Reader& r, const RecordSpec<T>& spec, std::vector<T>& out) {
  if (auto s = r.begin_sequence(); !s) return s;
  out.clear();
  for (;;) {
    auto more = r.next_element();
    if (!more) return more.error();
    if (!*more) break;
    auto item = read_record(r, spec);
    if (!item) return item.error();
    out.push_back(std::move(item).value());
  }
  return r.end_sequence();
}

template <class T, class M, class S>
Field<T> record_field(std::string_view key, M T::*member, const S& spec,
                      Presence presence = Presence::Required) {
  return {key, presence, [member, &spec](Reader& r, T& out) -> shell::Status {
            auto value = read_record(r, spec);
            if (!value) return value.error();
            out.*member = std::move(value).value();
            return shell::ok();
          }};
}

template <class T, class E, class S>
Field<T> record_list_field(std::string_view key, std::vector<E> T::*member, const S& spec,
                           Presence presence = Presence::Required) {
  return {key, presence,
          [member, &spec](Reader& r, T& out) { return read_record_list(r, spec, out.*member); }};
}

// A whole document: the record, then nothing but white space.
template <class T>
shell::Result<T> read_record_from_text(std::string_view text, const RecordSpec<T>& spec) {
  TextReader reader(text);
  auto value = read_record(reader, spec);
  if (!value) return value.error();
  if (auto s = reader.finish(); !s) return s.error();
  return value;
}

template <class T>
shell::Result<T> read_record_from_value(const shell::Json& value, const RecordSpec<T>& spec) {
  ValueReader reader(value);
  return read_record(reader, spec);
}

}  // namespace orlo::records
