/*
 * Turns a pattern string into a list of Parts, and turns Parts back into a regular-expression
 * source and a normalised pattern string. PatternParser reads the strict tokenizer's tokens once,
 * collects plain text in pending_fixed_ and flushes it as one encoded FixedText part before each
 * group is added. Every piece of fixed text, every prefix and every suffix passes through the
 * encode callback. A group regexp equal to segment_wildcard_regexp(options) or ".*" is stored as a
 * wildcard type with an empty value, and both generators rebuild its text from the options.
 */
#include "shell/url/pattern_parser.hpp"

#include <optional>

#include "shell/url/encoding.hpp"
#include "shell/url/pattern_tokenizer.hpp"

namespace orlo::shell::url_detail {

namespace {

// A regexp group whose text is exactly this is stored as a FullWildcard.
const char kFullWildcardRegexp[] = ".*";

const char* modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::ZeroOrMore:
      return "*";
    case PartModifier::Optional:
      return "?";
    case PartModifier::OneOrMore:
      return "+";
    case PartModifier::None:
      return "";
  }
  return "";
}

std::string utf8(std::u32string_view s) { return code_points_to_utf8(s); }

class PatternParser {
 public:
  // The segment wildcard text is built once so that run() can recognise a group whose regexp
  // equals it.
  PatternParser(const PatternOptions& options, const EncodingCallback& encode)
      : options_(options), encode_(encode), segment_wildcard_(segment_wildcard_regexp(options)) {}

  Result<std::vector<Part>> run(std::u32string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::Strict);
    if (!tokens) return tokens.error();
    tokens_ = std::move(*tokens);
    while (index_ < tokens_.size()) {
      // Tokens are tried in this order, so "/:id" yields a Char "/" and then a Name "id"; a Char
      // with no group after it is handled as plain text below.
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? utf8(char_token->value) : "";
        // A Char before a group becomes its prefix only if it equals the options' prefix. Under
        // pathname options "/:id" keeps "/" as the prefix, while "-:id" moves "-" into the fixed
        // text.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        // Pending text is flushed before the group is added, so the parts keep their order.
        if (auto s = flush_pending(); !s) return s.error();
        const Token* modifier_token = try_consume_modifier();
        if (auto s = add_part(prefix, name_token, regexp_or_wildcard, "", modifier_token); !s)
          return s.error();
        continue;
      }
      const Token* fixed_token = char_token;
      if (!fixed_token) fixed_token = try_consume(TokenType::EscapedChar);
      if (fixed_token) {
        pending_fixed_ += utf8(fixed_token->value);
        continue;
      }
      // A braced group holds text, an optional name and regexp or wildcard, more text, then the
      // closing brace; anything else inside it is an error.
      if (try_consume(TokenType::Open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::Name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::Close)) return unexpected();
        const Token* modifier_token = try_consume_modifier();
        if (auto s = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier_token); !s)
          return s.error();
        continue;
      }
      // Any other token must be the end token; otherwise the token at index_ is reported.
      if (auto s = flush_pending(); !s) return s.error();
      if (!try_consume(TokenType::End)) return unexpected();
    }
    return std::move(parts_);
  }

 private:
  Error unexpected() const {
    // The position is the token's index as the tokenizer recorded it, or 0 past the last token.
    size_t position = index_ < tokens_.size() ? tokens_[index_].index : 0;
    return Error("invalid pattern: unexpected token at position " + std::to_string(position),
                 ErrorKind::InvalidInput);
  }

  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  // An asterisk straight after a group is taken here as its modifier, before the next iteration
  // could read it as a wildcard, so ":a*" is a name with ZeroOrMore.
  const Token* try_consume_modifier() {
    if (auto t = try_consume(TokenType::OtherModifier)) return t;
    return try_consume(TokenType::Asterisk);
  }
  // After a name only a regexp may follow; without a name, an asterisk is a full wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::Regexp);
    if (!name_token && !token) token = try_consume(TokenType::Asterisk);
    return token;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::Char);
      if (!token) token = try_consume(TokenType::EscapedChar);
      if (!token) break;
      result += utf8(token->value);
    }
    return result;
  }

  // The whole run of text is encoded in one call; on failure pending_fixed_ is left as it was and
  // nothing is added.
  Status flush_pending() {
    if (pending_fixed_.empty()) return ok();
    auto encoded = encode_(pending_fixed_);
    if (!encoded) return encoded.error();
    pending_fixed_.clear();
    Part part;
    part.type = PartType::FixedText;
    part.value = std::move(*encoded);
    parts_.push_back(std::move(part));
    return ok();
  }

  Status add_part(const std::string& prefix, const Token* name_token,
                  const Token* regexp_or_wildcard, const std::string& suffix,
                  const Token* modifier_token) {
    PartModifier modifier = PartModifier::None;
    if (modifier_token) {
      if (modifier_token->value == U"?")
        modifier = PartModifier::Optional;
      else if (modifier_token->value == U"*")
        modifier = PartModifier::ZeroOrMore;
      else if (modifier_token->value == U"+")
        modifier = PartModifier::OneOrMore;
    }
    // Braced plain text with no modifier, like "{abc}", merges into the pending text and is
    // encoded later with its neighbours.
    if (!name_token && !regexp_or_wildcard && modifier == PartModifier::None) {
      pending_fixed_ += prefix;
      return ok();
    }
    if (auto s = flush_pending(); !s) return s;
    // Plain text with a modifier, like "{abc}?", becomes its own FixedText part, while "{}?" adds
    // nothing.
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return ok();
      auto encoded = encode_(prefix);
      if (!encoded) return encoded.error();
      Part part;
      part.type = PartType::FixedText;
      part.value = std::move(*encoded);
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return ok();
    }
    std::string regexp_value;
    // No regexp or wildcard means a segment wildcard; an asterisk means ".*".
    if (!regexp_or_wildcard)
      regexp_value = segment_wildcard_;
    else if (regexp_or_wildcard->type == TokenType::Asterisk)
      regexp_value = kFullWildcardRegexp;
    else
      regexp_value = utf8(regexp_or_wildcard->value);
    PartType type = PartType::Regexp;
    // Written-out wildcard regexps are normalised: under pathname options ":id([^\/]+?)" becomes
    // the same SegmentWildcard as ":id".
    if (regexp_value == segment_wildcard_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = utf8(name_token->value);
    } else {
      // Unnamed groups are numbered 0, 1, 2 in the order they appear.
      name = std::to_string(next_numeric_name_++);
    }
    // A name already used by an earlier part is an error; the search runs linearly over the parts
    // so far.
    for (const auto& existing : parts_)
      if (existing.name == name)
        return Error("invalid pattern: duplicate group name \"" + name + "\"",
                     ErrorKind::InvalidInput);
    // Prefix and suffix are encoded on their own, separately from the surrounding fixed text.
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return encoded_prefix.error();
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return encoded_suffix.error();
    Part part;
    part.type = type;
    part.value = std::move(regexp_value);
    part.modifier = modifier;
    part.name = std::move(name);
    part.prefix = std::move(*encoded_prefix);
    part.suffix = std::move(*encoded_suffix);
    parts_.push_back(std::move(part));
    return ok();
  }

  // These are references, so the parser must not outlive the options and callback;
  // parse_pattern_string ensures this by using a temporary.
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Token> tokens_;
  std::vector<Part> parts_;
  // Raw text, not yet encoded, waiting to become one FixedText part.
  std::string pending_fixed_;
  size_t index_ = 0;
  size_t next_numeric_name_ = 0;
};

// Checks only the first code point. generate_pattern_string uses it to tell whether text that
// follows a name would read back as more of the name.
bool first_is_valid_name_part(std::string_view s) {
  if (s.empty()) return false;
  auto cps = utf8_to_code_points(s);
  return is_valid_name_code_point(cps[0], false);
}

bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The fields are delimiter, prefix and ignore_case. Hostnames split segments at "." with no
// prefix, pathnames use "/" for both, and other components use neither.
PatternOptions default_options() { return {"", "", false}; }
PatternOptions hostname_options() { return {".", "", false}; }
PatternOptions pathname_options() { return {"/", "/", false}; }

Result<std::vector<Part>> parse_pattern_string(std::u32string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode) {
  return PatternParser(options, encode).run(input);
}

// Under pathname options this is "[^\/]+?"; with no delimiter it is "[^]+?".
std::string segment_wildcard_regexp(const PatternOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// The result is anchored with ^ and $, and names has one entry per non-fixed part, in the order of
// their capturing groups.
std::pair<std::string, std::vector<std::string>> generate_regexp(const std::vector<Part>& parts,
                                                                 const PatternOptions& options) {
  std::string result = "^";
  std::vector<std::string> names;
  for (const auto& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")" + modifier_string(part.modifier);
      }
      continue;
    }
    names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::SegmentWildcard)
      value = segment_wildcard_regexp(options);
    else if (part.type == PartType::FullWildcard)
      value = kFullWildcardRegexp;
    const bool repeating =
        part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
    // Without a prefix or suffix, a repeating value sits inside a non-capturing group so that the
    // capture spans every repetition: "((?:v)+)".
    if (part.prefix.empty() && part.suffix.empty()) {
      if (!repeating)
        result += "(" + value + ")" + modifier_string(part.modifier);
      else
        result += "((?:" + value + ")" + modifier_string(part.modifier) + ")";
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (!repeating) {
      // A non-repeating segment wildcard with prefix "/" under pathname options gives
      // "(?:\/([^\/]+?))", followed by its modifier.
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier_string(part.modifier);
      continue;
    }
    // When repeating, the capture holds the first value and every later suffix-prefix-value run:
    // prefix "/" with + gives "(?:\/((?:v)(?:\/(?:v))*))". ZeroOrMore appends ? to the whole
    // group.
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
              suffix + ")";
    if (part.modifier == PartModifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return {result, names};
}

// Writes the parts back as a pattern string, adding braces, escapes or a written-out regexp
// wherever the shorter spelling would be read back differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string result;
  for (size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
      continue;
    }
    // Names that start with a digit were assigned by the parser and are not written out.
    const bool custom_name = !part.name.empty() && !is_digit_char(part.name[0]);
    // Braces are needed for a suffix, or for a prefix the parser would not take as a prefix on its
    // own.
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":a" followed by text that starts with a name character, or by an unnamed group,
    // would read back as a longer name or as a's regexp, so such a pair gets braces.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == PartModifier::None && next && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::FixedText)
        needs_grouping = first_is_valid_name_part(next->value);
      else
        needs_grouping = !next->name.empty() && is_digit_char(next->name[0]);
    }
    // When the preceding fixed text ends with the prefix character, such as "/" under pathname
    // options, an unbraced group would take that character as its prefix on reparsing. The braces
    // keep it in the text.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0])
      needs_grouping = true;
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // A bare "*" is written only where it cannot be read as the modifier of the group before it.
      // After an unmodified group without braces or prefix, the wildcard is spelled "(.*)".
      if (!custom_name &&
          (!previous || previous->type == PartType::FixedText ||
           previous->modifier != PartModifier::None || needs_grouping || !part.prefix.empty()))
        result += "*";
      else
        result += std::string("(") + kFullWildcardRegexp + ")";
    }
    // A named segment wildcard whose suffix starts with a name character gets a backslash, so the
    // suffix is not read as more of the name.
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        first_is_valid_name_part(part.suffix))
      result += "\\";
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

// Escapes byte by byte. The bytes of multi-byte UTF-8 sequences are all 0x80 or above, never in
// the list, so they pass through unchanged.
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\':
        result.push_back('\\');
        break;
      default:
        break;
    }
    result.push_back(c);
  }
  return result;
}

// Escapes the characters that carry meaning in pattern syntax, byte by byte, in the same way as
// escape_regexp_string.
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        result.push_back('\\');
        break;
      default:
        break;
    }
    result.push_back(c);
  }
  return result;
}

}  // namespace orlo::shell::url_detail
