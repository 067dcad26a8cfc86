/*
 * Implements two backends of one pull reader: TextReader parses JSON text directly, tracking its
 * position, the nesting depth left and one first-item flag per open container, while ValueReader
 * walks an already parsed shell::Json tree through a stack of iterator frames. Callers drive both
 * the same way: begin_record or begin_sequence, next_key or next_element before each value, a read
 * call or skip_value for the value. An object ends when next_key returns no key, an array-form
 * record with end_record_array and a sequence with end_sequence. Both backends word type errors
 * alike, and the read_into overloads map plain field types onto the read calls.
 */
#include "util/record_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orlo::records {

using shell::Error;
using shell::ErrorKind;
using shell::Result;
using shell::Status;

namespace {

// A float as error texts show it: shortest form, always with a fraction or an exponent.
std::string float_text(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, ec == std::errc() ? end : buf);
  // E.g. 3.0 prints "3" and becomes "3.0", while 1e20 keeps its exponent form; infinities and NaN
  // get no suffix, and a failed conversion leaves the text empty.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// A text as error texts quote it: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string debug_quoted(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return "invalid type: " + std::string(unexpected) + ", expected " + std::string(expected);
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_length(std::string_view s, size_t i) {
  // Bytes past the end read as -1, so every range test below fails there instead of reading out of
  // bounds.
  auto byte = [&](size_t k) -> int {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1;
  };
  const int b0 = byte(0);
  auto cont = [&](size_t k, int lo = 0x80, int hi = 0xbf) {
    int b = byte(k);
    return b >= lo && b <= hi;
  };
  // Overlong forms (C0, C1, E0 below A0, F0 below 90), UTF-16 surrogates (ED above 9F) and code
  // points above U+10FFFF (F4 above 8F, F5 and up) give 0.
  if (b0 < 0x80) return 1;
  if (b0 >= 0xc2 && b0 <= 0xdf) return cont(1) ? 2 : 0;
  if (b0 == 0xe0) return cont(1, 0xa0) && cont(2) ? 3 : 0;
  if (b0 == 0xed) return cont(1, 0x80, 0x9f) && cont(2) ? 3 : 0;
  if (b0 >= 0xe1 && b0 <= 0xef) return cont(1) && cont(2) ? 3 : 0;
  if (b0 == 0xf0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b0 >= 0xf1 && b0 <= 0xf3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b0 == 0xf4) return cont(1, 0x80, 0x8f) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Writes cp in one to four bytes; parse_string_body, its caller, only passes code points up to
// U+10FFFF that are not lone surrogates.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TextReader

Error TextReader::error_at(size_t index, std::string message) const {
  // Clamping lets peek_error point one past the end of the text.
  index = std::min(index, text_.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < index; ++i)
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  message += " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
  return Error(std::move(message), ErrorKind::InvalidData);
}

Error TextReader::error(std::string message) const { return error_at(pos_, std::move(message)); }

// Errors about the next character point at it rather than at what was read before.
Error TextReader::peek_error(std::string message) const {
  return error_at(pos_ + 1, std::move(message));
}

int TextReader::peek() const {
  // -1 marks the end of the text; bytes come back as unsigned, so no byte equals -1.
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

int TextReader::peek_ws() {
  // Only the four JSON white-space bytes are skipped.
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++pos_;
  }
  return peek();
}

// A member's value starts after its colon, which is read only once the key has been looked at.
Status TextReader::value_prefix() {
  // next_key sets colon_pending_ after a key, so every value call and skip_value consumes the
  // colon first; inside arrays it stays false and nothing is read.
  if (!colon_pending_) return shell::ok();
  colon_pending_ = false;
  int c = peek_ws();
  if (c == ':') {
    ++pos_;
    return shell::ok();
  }
  return peek_error(c == -1 ? "EOF while parsing an object" : "expected `:`");
}

Status TextReader::enter() {
  // depth_left_ counts the nestings still allowed; next_key and close_sequence give one back when
  // a container closes.
  if (depth_left_ == 0) return error("recursion limit exceeded");
  --depth_left_;
  ++pos_;
  // One flag per open container, true until its first member or element is seen, so the comma rule
  // knows whether a separator is due.
  first_.push_back(true);
  return shell::ok();
}

Status TextReader::expect_literal(std::string_view rest) {
  for (char want : rest) {
    if (pos_ >= text_.size()) return error("EOF while parsing a value");
    // pos_ has already moved past the wrong byte, so the error points just after it.
    if (text_[pos_++] != want) return error("expected ident");
  }
  return shell::ok();
}

Result<std::string> TextReader::parse_string_body() {
  std::string out;
  auto hex4 = [&]() -> Result<uint32_t> {
    // With fewer than four bytes left the position moves to the end, so the error reads as end of
    // input.
    if (text_.size() - pos_ < 4) {
      pos_ = text_.size();
      return error("EOF while parsing a string");
    }
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[pos_++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return error("invalid escape");
      value = value * 16 + static_cast<uint32_t>(d);
    }
    return value;
  };
  for (;;) {
    if (pos_ >= text_.size()) return error("EOF while parsing a string");
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c == '\\') {
      ++pos_;
      if (pos_ >= text_.size()) return error("EOF while parsing a string");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto first = hex4();
          if (!first) return first.error();
          uint32_t cp = *first;
          // A trailing surrogate without a leading one before it is rejected.
          if (cp >= 0xdc00 && cp <= 0xdfff) return error("lone leading surrogate in hex escape");
          if (cp >= 0xd800 && cp <= 0xdbff) {
            if (text_.substr(pos_, 2) != "\\u") {
              pos_ = std::min(pos_ + 1, text_.size());
              return error("unexpected end of hex escape");
            }
            pos_ += 2;
            auto second = hex4();
            if (!second) return second.error();
            if (*second < 0xdc00 || *second > 0xdfff)
              return error("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (*second - 0xdc00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return error("invalid escape");
      }
      continue;
    }
    // Raw bytes below 0x20 must be escaped inside a string; DEL and higher bytes may appear raw if
    // they form valid UTF-8.
    if (c < 0x20) {
      ++pos_;
      return error("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // Other bytes are copied one well-formed UTF-8 sequence at a time, so the result is valid
    // UTF-8.
    const size_t len = utf8_length(text_, pos_);
    if (len == 0) {
      ++pos_;
      return error("invalid unicode code point");
    }
    out.append(text_.substr(pos_, len));
    pos_ += len;
  }
}

Result<TextReader::Number> TextReader::parse_number() {
  const size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) ++pos_;
  if (pos_ >= text_.size()) return error("EOF while parsing a value");
  const char lead = text_[pos_++];
  // A leading zero may not be followed by another digit ("01" fails), and a minus sign must be
  // followed by a digit.
  if (lead == '0') {
    if (is_digit(peek())) return peek_error("invalid number");
  } else if (!is_digit(lead)) {
    return error("invalid number");
  }
  while (is_digit(peek())) ++pos_;
  const size_t int_end = pos_;
  bool fractional = false;
  if (peek() == '.') {
    ++pos_;
    fractional = true;
    // A dot or exponent needs at least one digit after it; running out of text reads as end of
    // input, any other byte as an invalid number at that byte.
    if (!is_digit(peek()))
      return peek() == -1 ? error("EOF while parsing a value") : peek_error("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    fractional = true;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!is_digit(peek()))
      return peek() == -1 ? error("EOF while parsing a value") : peek_error("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  const std::string_view lexeme = text_.substr(start, pos_ - start);
  Number n;
  // Integers without a fraction or exponent are tried as 64-bit magnitudes first.
  if (!fractional) {
    const size_t digits_start = start + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    auto [p, ec] = std::from_chars(text_.data() + digits_start, text_.data() + int_end, magnitude);
    (void)p;
    if (ec == std::errc()) {
      if (!negative) {
        n.kind = Number::Unsigned;
        n.u = magnitude;
        return n;
      }
      // -9223372036854775808 has magnitude 2^63, which cannot be negated as int64_t, so the
      // minimum is set directly; -9223372036854775809 goes on to the float path.
      if (magnitude <= uint64_t{1} << 63) {
        n.kind = Number::Signed;
        n.i = magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                               : -static_cast<int64_t>(magnitude);
        return n;
      }
    }
    // Integers beyond 64 bits are read as floats.
  }
  double value = 0;
  auto [p, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  (void)p;
  // E.g. "-1e-400" becomes -0.0, while "1e400" and "1e+400" are errors.
  if (ec == std::errc::result_out_of_range) {
    // A negative exponent underflows to zero; anything else does not fit a float.
    const size_t e = lexeme.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= lexeme.size() || lexeme[e + 1] != '-')
      return error("number out of range");
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || !std::isfinite(value)) {
    return error("number out of range");
  }
  n.kind = Number::Float;
  n.f = value;
  return n;
}

// Reads the value that is not of the expected type, to name it in the error.
Error TextReader::invalid_type(std::string_view expected) {
  // Reads the whole offending literal, string or number before reporting, so the error points just
  // past it; for a bracket nothing is read and it points at the bracket, and a malformed value
  // reports its own parse error instead.
  const int c = peek();
  std::string unexpected;
  switch (c) {
    case 'n':
      ++pos_;
      if (auto s = expect_literal("ull"); !s) return s.error();
      unexpected = "null";
      break;
    case 't':
      ++pos_;
      if (auto s = expect_literal("rue"); !s) return s.error();
      unexpected = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (auto s = expect_literal("alse"); !s) return s.error();
      unexpected = "boolean `false`";
      break;
    case '"': {
      ++pos_;
      auto s = parse_string_body();
      if (!s) return s.error();
      unexpected = "string " + debug_quoted(*s);
      break;
    }
    case '[':
      unexpected = "sequence";
      break;
    case '{':
      unexpected = "map";
      break;
    case -1:
      return peek_error("EOF while parsing a value");
    default:
      if (c != '-' && !is_digit(c)) return peek_error("expected value");
      auto n = parse_number();
      if (!n) return n.error();
      unexpected = n->kind == Number::Unsigned ? "integer `" + std::to_string(n->u) + "`"
                   : n->kind == Number::Signed ? "integer `" + std::to_string(n->i) + "`"
                                               : "floating point `" + float_text(n->f) + "`";
  }
  return error(invalid_type_text(unexpected, expected));
}

// Accepts an object or an array, so a record may come in either form; the returned form tells the
// caller whether to use next_key or next_element with end_record_array.
Result<Reader::Form> TextReader::begin_record(std::string_view expected) {
  if (auto s = value_prefix(); !s) return s.error();
  const int c = peek_ws();
  if (c != '{' && c != '[') return invalid_type(expected);
  if (auto s = enter(); !s) return s.error();
  return c == '{' ? Form::Object : Form::Array;
}

Result<std::optional<std::string>> TextReader::next_key() {
  int c = peek_ws();
  // The closing brace ends the object here, popping its flag and restoring depth, so object form
  // needs no separate end call.
  if (c == '}') {
    ++pos_;
    first_.pop_back();
    ++depth_left_;
    return std::optional<std::string>();
  }
  if (c == -1) return peek_error("EOF while parsing an object");
  // The first member needs no comma; every later one must start with one.
  if (first_.back()) {
    first_.back() = false;
  } else {
    if (c != ',') return peek_error("expected `,` or `}`");
    ++pos_;
    c = peek_ws();
  }
  if (c == '"') {
    ++pos_;
    auto key = parse_string_body();
    if (!key) return key.error();
    // The colon is left for the value call to consume through value_prefix.
    colon_pending_ = true;
    return std::optional<std::string>(std::move(key).value());
  }
  // A brace right after a comma is a trailing comma.
  if (c == '}') return peek_error("trailing comma");
  if (c == -1) return peek_error("EOF while parsing a value");
  return peek_error("key must be a string");
}

// Leaves the closing bracket unread; close_sequence consumes it through end_sequence or
// end_record_array.
Result<bool> TextReader::next_element() {
  int c = peek_ws();
  if (c == -1) return peek_error("EOF while parsing a list");
  if (c == ']') return false;
  if (first_.back()) {
    first_.back() = false;
    return true;
  }
  if (c != ',') return peek_error("expected `,` or `]`");
  ++pos_;
  c = peek_ws();
  if (c == ']') return peek_error("trailing comma");
  if (c == -1) return peek_error("EOF while parsing a value");
  return true;
}

Status TextReader::close_sequence() {
  int c = peek_ws();
  if (c == ']') {
    ++pos_;
    first_.pop_back();
    ++depth_left_;
    return shell::ok();
  }
  // A comma here means the caller read fewer elements than the array holds, or the array ends in a
  // trailing comma; both are errors.
  if (c == ',') {
    ++pos_;
    return peek_error(peek_ws() == ']' ? "trailing comma" : "trailing characters");
  }
  return peek_error(c == -1 ? "EOF while parsing a list" : "expected `,` or `]`");
}

Status TextReader::end_record_array() { return close_sequence(); }
Status TextReader::end_sequence() { return close_sequence(); }

Status TextReader::begin_sequence() {
  if (auto s = value_prefix(); !s) return s;
  if (peek_ws() != '[') return invalid_type("a sequence");
  return enter();
}

Result<bool> TextReader::read_bool() {
  if (auto s = value_prefix(); !s) return s.error();
  const int c = peek_ws();
  if (c == 't' || c == 'f') {
    ++pos_;
    if (auto s = expect_literal(c == 't' ? "rue" : "alse"); !s) return s.error();
    return c == 't';
  }
  return invalid_type("a boolean");
}

Result<std::string> TextReader::read_string() {
  if (auto s = value_prefix(); !s) return s.error();
  if (peek_ws() != '"') return invalid_type("a string");
  ++pos_;
  return parse_string_body();
}

Result<std::optional<std::string>> TextReader::read_optional_string() {
  if (auto s = value_prefix(); !s) return s.error();
  // Only a value starting with 'n' is taken as null; read_string's own value_prefix then does
  // nothing, as the colon is already consumed.
  if (peek_ws() == 'n') {
    ++pos_;
    if (auto s = expect_literal("ull"); !s) return s.error();
    return std::optional<std::string>();
  }
  auto text = read_string();
  if (!text) return text.error();
  return std::optional<std::string>(std::move(text).value());
}

Result<double> TextReader::read_f64() {
  if (auto s = value_prefix(); !s) return s.error();
  const int c = peek_ws();
  // Integers are accepted and converted, so 3 reads as 3.0; beyond 2^53 the conversion may round.
  if (c != '-' && !is_digit(c)) return invalid_type("f64");
  auto n = parse_number();
  if (!n) return n.error();
  switch (n->kind) {
    case Number::Unsigned:
      return static_cast<double>(n->u);
    case Number::Signed:
      return static_cast<double>(n->i);
    case Number::Float:
      break;
  }
  return n->f;
}

Result<uint32_t> TextReader::read_u32() {
  if (auto s = value_prefix(); !s) return s.error();
  const int c = peek_ws();
  if (c != '-' && !is_digit(c)) return invalid_type("u32");
  auto n = parse_number();
  if (!n) return n.error();
  // E.g. 4294967296 fails as too large, -1 as negative and 1.0 or 1e2 as the wrong type; -0 parses
  // as a signed zero and reads as 0.
  switch (n->kind) {
    case Number::Unsigned:
      if (n->u > std::numeric_limits<uint32_t>::max())
        return error("invalid value: integer `" + std::to_string(n->u) + "`, expected u32");
      return static_cast<uint32_t>(n->u);
    case Number::Signed:
      if (n->i < 0)
        return error("invalid value: integer `" + std::to_string(n->i) + "`, expected u32");
      return static_cast<uint32_t>(n->i);
    case Number::Float:
      break;
  }
  return error(invalid_type_text("floating point `" + float_text(n->f) + "`", "u32"));
}

// Checks a skipped value as strictly as a read would, recursing into containers through enter, so
// deep input still stops at the recursion limit.
Status TextReader::skip_value() {
  if (auto s = value_prefix(); !s) return s;
  const int c = peek_ws();
  switch (c) {
    case '{': {
      if (auto s = enter(); !s) return s;
      for (;;) {
        auto key = next_key();
        if (!key) return key.error();
        if (!*key) return shell::ok();
        if (auto s = skip_value(); !s) return s;
      }
    }
    case '[': {
      if (auto s = enter(); !s) return s;
      for (;;) {
        auto more = next_element();
        if (!more) return more.error();
        if (!*more) return end_sequence();
        if (auto s = skip_value(); !s) return s;
      }
    }
    case '"': {
      ++pos_;
      auto s = parse_string_body();
      if (!s) return s.error();
      return shell::ok();
    }
    case 't':
      ++pos_;
      return expect_literal("rue");
    case 'f':
      ++pos_;
      return expect_literal("alse");
    case 'n':
      ++pos_;
      return expect_literal("ull");
    case -1:
      return peek_error("EOF while parsing a value");
    default:
      if (c != '-' && !is_digit(c)) return peek_error("expected value");
      auto n = parse_number();
      if (!n) return n.error();
      return shell::ok();
  }
}

Status TextReader::finish() {
  // Only white space may follow the last value.
  if (peek_ws() != -1) return peek_error("trailing characters");
  return shell::ok();
}

// ---------------------------------------------------------------------------------------------
// ValueReader

namespace {

// Names each JSON type in the words TextReader::invalid_type uses, so both backends give the same
// error texts; any other type reads as null.
std::string describe(const shell::Json& v) {
  switch (v.type()) {
    case shell::Json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case shell::Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case shell::Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case shell::Json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case shell::Json::value_t::string:
      return "string " + debug_quoted(v.get_ref<const std::string&>());
    case shell::Json::value_t::array:
      return "sequence";
    case shell::Json::value_t::object:
      return "map";
    case shell::Json::value_t::binary:
      return "byte array";
    default:
      return "null";
  }
}

}  // namespace

Error ValueReader::error(std::string message) const {
  return Error(std::move(message), ErrorKind::InvalidData);
}

// Hands out the value that next_key or next_element staged and clears it, so each value is read
// once; with nothing staged the read sees a static null and reports null.
const shell::Json* ValueReader::take() {
  static const shell::Json null_value;
  const shell::Json* v = next_ ? next_ : &null_value;
  next_ = nullptr;
  return v;
}

Result<Reader::Form> ValueReader::begin_record(std::string_view expected) {
  const shell::Json* v = take();
  if (!v->is_object() && !v->is_array()) return error(invalid_type_text(describe(*v), expected));
  // Each frame keeps its container and an iterator over it; for objects the iterator also yields
  // the member keys.
  frames_.push_back({v, v->cbegin()});
  return v->is_object() ? Form::Object : Form::Array;
}

Result<std::optional<std::string>> ValueReader::next_key() {
  Frame& f = frames_.back();
  if (f.it == f.container->cend()) {
    frames_.pop_back();
    return std::optional<std::string>();
  }
  // The member's value is staged for the next read, and the iterator moves on.
  std::string key = f.it.key();
  next_ = &f.it.value();
  ++f.it;
  return std::optional<std::string>(std::move(key));
}

Result<bool> ValueReader::next_element() {
  Frame& f = frames_.back();
  // At the end nothing is staged and the frame stays, for end_sequence or end_record_array to pop.
  if (f.it == f.container->cend()) return false;
  next_ = &*f.it;
  ++f.it;
  return true;
}

Status ValueReader::end_record_array() {
  const Frame f = frames_.back();
  frames_.pop_back();
  // Unread elements mean the array was longer than the record; the size in the message is that of
  // the whole array.
  if (f.it != f.container->cend())
    return error("invalid length " + std::to_string(f.container->size()) +
                 ", expected fewer elements in array");
  return shell::ok();
}

Status ValueReader::begin_sequence() {
  const shell::Json* v = take();
  if (!v->is_array()) return error(invalid_type_text(describe(*v), "a sequence"));
  frames_.push_back({v, v->cbegin()});
  return shell::ok();
}

Status ValueReader::end_sequence() {
  // Pops without checking that every element was read.
  frames_.pop_back();
  return shell::ok();
}

Result<bool> ValueReader::read_bool() {
  const shell::Json* v = take();
  if (!v->is_boolean()) return error(invalid_type_text(describe(*v), "a boolean"));
  return v->get<bool>();
}

Result<std::string> ValueReader::read_string() {
  const shell::Json* v = take();
  if (!v->is_string()) return error(invalid_type_text(describe(*v), "a string"));
  return v->get<std::string>();
}

Result<std::optional<std::string>> ValueReader::read_optional_string() {
  // Looks at next_ without taking it, so a non-null value is still staged for read_string.
  if (next_ && next_->is_null()) {
    take();
    return std::optional<std::string>();
  }
  auto text = read_string();
  if (!text) return text.error();
  return std::optional<std::string>(std::move(text).value());
}

Result<double> ValueReader::read_f64() {
  const shell::Json* v = take();
  if (!v->is_number()) return error(invalid_type_text(describe(*v), "f64"));
  // get<double> converts the integer kinds too, so any number is accepted.
  return v->get<double>();
}

Result<uint32_t> ValueReader::read_u32() {
  const shell::Json* v = take();
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    if (u > std::numeric_limits<uint32_t>::max())
      return error("invalid value: integer `" + std::to_string(u) + "`, expected u32");
    return static_cast<uint32_t>(u);
  }
  if (v->is_number_integer()) {
    const int64_t i = v->get<int64_t>();
    // number_integer values are signed, so both ends of the range are checked.
    if (i < 0 || i > int64_t{std::numeric_limits<uint32_t>::max()})
      return error("invalid value: integer `" + std::to_string(i) + "`, expected u32");
    return static_cast<uint32_t>(i);
  }
  return error(invalid_type_text(describe(*v), "u32"));
}

Status ValueReader::skip_value() {
  // Only the staged value is dropped; it was parsed already, so nothing inside it needs checking.
  take();
  return shell::ok();
}

// ---------------------------------------------------------------------------------------------
// Plain fields

Status read_into(Reader& r, bool& out) {
  auto v = r.read_bool();
  if (!v) return v.error();
  out = *v;
  return shell::ok();
}

Status read_into(Reader& r, std::string& out) {
  auto v = r.read_string();
  if (!v) return v.error();
  out = std::move(v).value();
  return shell::ok();
}

Status read_into(Reader& r, std::optional<std::string>& out) {
  auto v = r.read_optional_string();
  if (!v) return v.error();
  out = std::move(v).value();
  return shell::ok();
}

Status read_into(Reader& r, double& out) {
  auto v = r.read_f64();
  if (!v) return v.error();
  out = *v;
  return shell::ok();
}

Status read_into(Reader& r, uint32_t& out) {
  auto v = r.read_u32();
  if (!v) return v.error();
  out = *v;
  return shell::ok();
}

Status read_into(Reader& r, std::vector<std::string>& out) {
  if (auto s = r.begin_sequence(); !s) return s;
  // The list is cleared only once the opening bracket is accepted, so a type error keeps the old
  // contents, while a failing element leaves those read before it.
  out.clear();
  for (;;) {
    auto more = r.next_element();
    if (!more) return more.error();
    if (!*more) break;
    auto item = r.read_string();
    if (!item) return item.error();
    out.push_back(std::move(item).value());
  }
  return r.end_sequence();
}

}  // namespace orlo::records
