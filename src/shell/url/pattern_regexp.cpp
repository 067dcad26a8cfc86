/*
 * Validates and parses the regular expressions of custom pattern groups into RegexpNode trees for
 * the matcher. check_v_flag_regexp scans the UTF-8 source and rejects what falls outside the
 * accepted subset, such as back-references, lookbehind and named groups, property escapes and
 * unescaped class syntax. RegexpParser then parses the code points by recursive descent, from
 * disjunction through alternative and term to atom. parse_regexp runs the parser and rejects a
 * tree whose regexp_state_count exceeds kMaxRegexpStates. RegexpClass::matches answers class
 * membership at match time.
 */
#include "shell/url/pattern_regexp.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace orlo::shell::url_detail {

namespace {

// These characters may be escaped anywhere as identity escapes, such as "\.".
bool is_syntax_character(char c) {
  switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
    case '/':
      return true;
    default:
      return false;
  }
}

// Inside a class these must be escaped; check_v_flag_regexp rejects them when they appear bare.
bool is_class_set_syntax_character(char c) {
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '-':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

// Inside a class a doubled one of these, like "&&", is rejected, while a single one is a literal.
// Escaped, each is a valid identity escape in a class.
bool is_class_set_reserved_double_punctuator(char c) {
  switch (c) {
    case '&':
    case '!':
    case '#':
    case '$':
    case '%':
    case '*':
    case '+':
    case ',':
    case '.':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '^':
    case '`':
    case '~':
      return true;
    default:
      return false;
  }
}

// ASCII hex test; OR-ing 0x20 folds upper case, so 'A' and 'a' both pass.
bool is_hex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

Error unsupported(const std::string& why) {
  return Error("invalid pattern: regular expression " + why, ErrorKind::InvalidInput);
}

// Checks the escape at s[i] (s[i] == '\\'), inside a class or not; returns its length.
Result<size_t> check_escape(std::string_view s, size_t i, bool in_class) {
  // A lone trailing backslash has nothing to escape.
  if (i + 1 >= s.size()) return unsupported("ends with a backslash");
  char e = s[i + 1];
  switch (e) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
      return size_t{2};
    case 'b':
      return size_t{2};  // word boundary, or backspace within a class
    case 'B':
      if (in_class) return unsupported("has \\B in a class");
      return size_t{2};
    case '0':
      // \0 alone is accepted, but followed by a digit, as in \01, it is an octal escape and is
      // refused.
      if (i + 2 < s.size() && is_digit(s[i + 2])) return unsupported("has an octal escape");
      return size_t{2};
    case 'c':
      // \c needs a letter after it and then spans three characters.
      if (i + 2 < s.size() && ((s[i + 2] | 0x20) >= 'a' && (s[i + 2] | 0x20) <= 'z'))
        return size_t{3};
      return unsupported("has an invalid \\c escape");
    case 'x':
      // Exactly two hex digits are needed; fewer, or a non-hex character, fail.
      if (i + 3 < s.size() && is_hex(s[i + 2]) && is_hex(s[i + 3])) return size_t{4};
      return unsupported("has an invalid \\x escape");
    case 'u':
      if (i + 5 < s.size() && is_hex(s[i + 2]) && is_hex(s[i + 3]) && is_hex(s[i + 4]) &&
          is_hex(s[i + 5]))
        return size_t{6};
      return unsupported("has an unsupported \\u escape");
    case 'p':
    case 'P':
    case 'k':
    case 'q':
      return unsupported("uses an unsupported escape");
    default:
      break;
  }
  // A back-reference (outside a class) or an octal escape (inside one): neither is taken.
  if (e >= '1' && e <= '9') return unsupported("has a back-reference");
  // An escaped syntax character is an identity escape two characters long, such as \. or \/.
  if (is_syntax_character(e)) return size_t{2};
  // In a class, '-' and the reserved punctuators may be escaped too; any other escaped character,
  // such as \a, is refused.
  if (in_class && (e == '-' || is_class_set_reserved_double_punctuator(e))) return size_t{2};
  return unsupported("has an invalid identity escape");
}

}  // namespace

// A single left-to-right scan. Escapes are checked and skipped, group openers are checked only for
// their kind, braces must form a quantifier, and classes are scanned to their close. Parenthesis
// balance is left to the parser.
Status check_v_flag_regexp(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\\') {
      auto n = check_escape(s, i, false);
      if (!n) return n.error();
      i += *n;
      continue;
    }
    if (c == '(') {
      // After "(?" only ':', '=' and '!' are allowed, so lookbehind and named groups fail.
      if (i + 1 < s.size() && s[i + 1] == '?') {
        if (i + 2 >= s.size() || (s[i + 2] != ':' && s[i + 2] != '=' && s[i + 2] != '!'))
          return unsupported("uses an unsupported group kind");
      }
      ++i;
      continue;
    }
    // A closing bracket or brace outside a class that does not end a quantifier has nothing to
    // close.
    if (c == ']' || c == '}') return unsupported("has an unbalanced bracket");
    if (c == '{') {
      // Only a quantifier {n}, {n,}, {n,m} is allowed.
      size_t j = i + 1;
      // Digits must come first: "{2}", "{2,}" and "{2,5}" pass, while "{,5}" and "{}" fail. What
      // precedes the brace is left to the parser.
      size_t digits = 0;
      while (j < s.size() && is_digit(s[j])) ++j, ++digits;
      if (digits == 0) return unsupported("has a lone brace");
      if (j < s.size() && s[j] == ',') {
        ++j;
        while (j < s.size() && is_digit(s[j])) ++j;
      }
      if (j >= s.size() || s[j] != '}') return unsupported("has a lone brace");
      i = j + 1;
      continue;
    }
    if (c == '[') {
      size_t j = i + 1;
      // A '^' right after '[' negates the class and is skipped, so it is not taken as a member.
      if (j < s.size() && s[j] == '^') ++j;
      bool closed = false;
      while (j < s.size()) {
        char d = s[j];
        if (d == ']') {
          closed = true;
          ++j;
          break;
        }
        if (d == '\\') {
          auto n = check_escape(s, j, true);
          if (!n) return n.error();
          j += *n;
          continue;
        }
        if (d == '-') {
          // A range "a-b"; a lone or leading/trailing "-" must be escaped under 'v'.
          bool after_atom = j > i + 1 && s[j - 1] != '[' && s[j - 1] != '^';
          // A '-' counts only as a range between members: "[a-z]" passes, while "[-a]", "[a-]" and
          // "[a--b]" fail. The range's end is checked on the next pass.
          if (!after_atom || j + 1 >= s.size() || s[j + 1] == ']' || s[j + 1] == '-')
            return unsupported("has an unescaped '-' in a class");
          ++j;
          continue;
        }
        // This also rejects a bare '[' inside a class, so classes do not nest.
        if (is_class_set_syntax_character(d))
          return unsupported("has an unescaped syntax character in a class");
        // A single reserved punctuator is a literal member; only an immediate repeat of it fails.
        if (is_class_set_reserved_double_punctuator(d) && j + 1 < s.size() && s[j + 1] == d)
          return unsupported("has a reserved double punctuator in a class");
        ++j;
      }
      if (!closed) return unsupported("has an unclosed class");
      i = j;
      continue;
    }
    ++i;
  }
  return ok();
}

namespace {

// Nesting is checked at each disjunction, so more than 64 nested group levels fail before the
// recursion goes deeper.
constexpr unsigned kMaxNesting = 64;    // groups inside groups
// With this cap, count() stays at most 100000, so value * 10 + 9 never exceeds 1000009 and cannot
// wrap.
constexpr unsigned kMaxCount = 100000;  // a larger {n} is counted as this (and is too large)

Error malformed(const std::string& why) {
  return Error("invalid pattern: regular expression " + why, ErrorKind::InvalidInput);
}

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return static_cast<int>((c | 0x20) - 'a' + 10);
  return -1;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// What \s matches in a regular expression: the script language's white space and line ends.
// Not Unicode's White_Space set: U+FEFF is in, U+0085 is out.
bool is_regexp_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// ASCII only: other letters come back unchanged, so ignore_case folds only A to Z.
char32_t other_case(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  return c;
}

RegexpNode class_node(RegexpClass set) {
  RegexpNode node;
  node.kind = RegexpNode::Kind::Class;
  node.set = std::move(set);
  return node;
}

RegexpNode char_node(char32_t c) {
  RegexpNode node;
  node.kind = RegexpNode::Kind::Char;
  node.c = c;
  return node;
}

// One member of a class or one atom escape: a character, or class escape bits.
struct Escaped {
  char32_t c = 0;
  // Bits such as kDigit for class escapes; c is meaningful only when this is 0.
  unsigned escapes = 0;
};

class RegexpParser {
 public:
  // Holds a view, so the source must outlive the parser.
  explicit RegexpParser(std::u32string_view s) : s_(s) {}

  // disjunction stops at a ')' it cannot close, so input left over at the top level means an
  // unmatched ')'.
  Result<RegexpNode> parse() {
    auto node = disjunction(0);
    if (!node) return node;
    if (i_ != s_.size()) return malformed("has an unmatched ')'");
    return node;
  }

 private:
  bool at(char32_t c) const { return i_ < s_.size() && s_[i_] == c; }
  // Past the end peek returns 0, so callers see the end of input the same way as code point 0.
  char32_t peek(size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : 0; }

  Result<RegexpNode> disjunction(unsigned depth) {
    // Each group level adds one to depth.
    if (depth > kMaxNesting) return malformed("nests groups too deeply");
    RegexpNode alternation;
    alternation.kind = RegexpNode::Kind::Alternation;
    for (;;) {
      auto item = alternative(depth);
      if (!item) return item;
      alternation.items.push_back(std::move(*item));
      if (!at('|')) break;
      ++i_;
    }
    // A single branch is returned as itself, so "ab" is a Sequence and "a|b" an Alternation of
    // two.
    if (alternation.items.size() == 1) return std::move(alternation.items.front());
    return alternation;
  }

  Result<RegexpNode> alternative(unsigned depth) {
    RegexpNode sequence;
    sequence.kind = RegexpNode::Kind::Sequence;
    // A branch ends at '|', at ')' or at the end of input. An empty branch, as in "a|" or "()",
    // yields a default node.
    while (i_ < s_.size() && !at('|') && !at(')')) {
      auto item = term(depth);
      if (!item) return item;
      sequence.items.push_back(std::move(*item));
    }
    if (sequence.items.empty()) return RegexpNode{};
    if (sequence.items.size() == 1) return std::move(sequence.items.front());
    return sequence;
  }

  Result<RegexpNode> term(unsigned depth) {
    auto atom = this->atom(depth);
    if (!atom) return atom.error();
    auto& [node, repeatable] = *atom;
    // Without a quantifier the atom stands alone. A second quantifier, as in "a**", reaches atom()
    // and fails there with nothing to repeat.
    if (!(at('*') || at('+') || at('?') || at('{'))) return std::move(node);
    // Assertions, lookaheads included, take no quantifier.
    if (!repeatable) return malformed("repeats an assertion");
    RegexpNode repeat;
    repeat.kind = RegexpNode::Kind::Repeat;
    const char32_t q = s_[i_++];
    if (q == '*') {
      repeat.unbounded = true;
    } else if (q == '+') {
      repeat.min = 1;
      repeat.unbounded = true;
    } else if (q == '?') {
      repeat.max = 1;
    } else {
      // "{n}" sets both bounds to n, "{n,}" is unbounded from n, and "{n,m}" sets both bounds, so
      // "a{2,4}" gives min 2 and max 4.
      repeat.min = repeat.max = count();
      if (at(',')) {
        ++i_;
        if (at('}')) {
          repeat.unbounded = true;
        } else {
          repeat.max = count();
        }
      }
      if (!at('}')) return malformed("has a malformed quantifier");
      ++i_;
      // An unbounded repeat has no max to compare.
      if (!repeat.unbounded && repeat.max < repeat.min)
        return malformed("has a quantifier out of order");
    }
    if (at('?')) ++i_;  // lazy: the same strings match
    repeat.items.push_back(std::move(node));
    return repeat;
  }

  // Reads decimal digits, saturating at kMaxCount; no digits at all gives 0.
  unsigned count() {
    unsigned value = 0;
    while (i_ < s_.size() && is_ascii_digit(s_[i_])) {
      value = std::min(kMaxCount, value * 10 + static_cast<unsigned>(s_[i_] - '0'));
      ++i_;
    }
    return value;
  }

  // An atom or an assertion, and whether a quantifier may follow it.
  Result<std::pair<RegexpNode, bool>> atom(unsigned depth) {
    // Callers come here only with i_ before the end.
    const char32_t c = s_[i_];
    auto assertion = [&](RegexpAssertion kind, size_t length) {
      RegexpNode node;
      node.kind = RegexpNode::Kind::Assertion;
      node.assertion = kind;
      i_ += length;
      return std::pair<RegexpNode, bool>(std::move(node), false);
    };
    switch (c) {
      case '^':
        return assertion(RegexpAssertion::Start, 1);
      case '$':
        return assertion(RegexpAssertion::End, 1);
      // '.' is a negated class of the line terminators, so it matches any other code point, astral
      // ones included.
      case '.': {
        ++i_;
        RegexpClass dot;
        dot.negated = true;
        dot.ranges = {{'\n', '\n'}, {'\r', '\r'}, {0x2028, 0x2029}};
        return std::pair(class_node(std::move(dot)), true);
      }
      case '(':
        return group(depth);
      case '[':
        return character_class();
      case '*':
      case '+':
      case '?':
      case '{':
        return malformed("has nothing to repeat");
      case ']':
      case '}':
        return malformed("has an unbalanced bracket");
      case '\\':
        // Outside a class, \b and \B are assertions; every other escape is decoded by escape().
        if (peek(1) == 'b') return assertion(RegexpAssertion::WordBoundary, 2);
        if (peek(1) == 'B') return assertion(RegexpAssertion::NotWordBoundary, 2);
        break;
      // Any other code point is a literal; '|' and ')' never get here because alternative() stops
      // before them.
      default:
        ++i_;
        return std::pair(char_node(c), true);
    }
    auto escaped = escape(false);
    if (!escaped) return escaped.error();
    // A class escape such as \d becomes a class holding only that escape bit.
    if (escaped->escapes) {
      RegexpClass set;
      set.escapes = escaped->escapes;
      return std::pair(class_node(std::move(set)), true);
    }
    return std::pair(char_node(escaped->c), true);
  }

  Result<std::pair<RegexpNode, bool>> group(unsigned depth) {
    ++i_;  // (
    std::optional<RegexpAssertion> lookahead;
    // "(?:" and plain "(" both yield just the body, since the matcher records no captures. "(?="
    // and "(?!" wrap the body in an assertion that cannot be quantified.
    if (at('?')) {
      const char32_t kind = peek(1);
      if (kind == '=')
        lookahead = RegexpAssertion::Lookahead;
      else if (kind == '!')
        lookahead = RegexpAssertion::NotLookahead;
      else if (kind != ':')
        return malformed("uses an unsupported group kind");
      i_ += 2;
    }
    auto body = disjunction(depth + 1);
    if (!body) return body.error();
    if (!at(')')) return malformed("has an unclosed group");
    ++i_;
    if (!lookahead) return std::pair(std::move(*body), true);
    RegexpNode node;
    node.kind = RegexpNode::Kind::Assertion;
    node.assertion = *lookahead;
    node.items.push_back(std::move(*body));
    return std::pair(std::move(node), false);
  }

  Result<std::pair<RegexpNode, bool>> character_class() {
    // Members are collected into ranges and escape bits: "[a-z\d]" gives the range a to z plus
    // kDigit. "[]" matches nothing and "[^]" matches everything.
    ++i_;  // [
    RegexpClass set;
    if (at('^')) {
      set.negated = true;
      ++i_;
    }
    while (i_ < s_.size() && !at(']')) {
      auto first = class_atom();
      if (!first) return first.error();
      // A '-' forms a range unless the class or the input ends right after it, so "[a-]" holds 'a'
      // and '-'.
      if (at('-') && peek(1) != ']' && peek(1) != 0) {
        ++i_;
        auto last = class_atom();
        if (!last) return last.error();
        // Range ends must be single characters: "[\d-z]" fails, and so does "[z-a]".
        if (first->escapes || last->escapes) return malformed("has a class escape in a range");
        if (last->c < first->c) return malformed("has a range out of order");
        set.ranges.emplace_back(first->c, last->c);
        continue;
      }
      if (first->escapes)
        set.escapes |= first->escapes;
      else
        set.ranges.emplace_back(first->c, first->c);
    }
    if (!at(']')) return malformed("has an unclosed class");
    ++i_;
    return std::pair(class_node(std::move(set)), true);
  }

  Result<Escaped> class_atom() {
    if (!at('\\')) return Escaped{s_[i_++], 0};
    return escape(true);
  }

  // The escape at s_[i_] (a backslash); moves past it.
  Result<Escaped> escape(bool in_class) {
    const char32_t e = peek(1);
    i_ += 2;
    switch (e) {
      case 'd':
        return Escaped{0, kDigit};
      case 'D':
        return Escaped{0, kNotDigit};
      case 'w':
        return Escaped{0, kWord};
      case 'W':
        return Escaped{0, kNotWord};
      case 's':
        return Escaped{0, kSpace};
      case 'S':
        return Escaped{0, kNotSpace};
      case 'f':
        return Escaped{0x0C, 0};
      case 'n':
        return Escaped{0x0A, 0};
      case 'r':
        return Escaped{0x0D, 0};
      case 't':
        return Escaped{0x09, 0};
      case 'v':
        return Escaped{0x0B, 0};
      case 'b':
        return Escaped{0x08, 0};  // in a class only; \b outside is an assertion
      case '0':
        return Escaped{0, 0};
      case 'c':
        // The result is the letter's code modulo 32: \cJ is 0x4A % 32 = 10, a line feed.
        if (i_ < s_.size() && ((s_[i_] | 0x20) >= 'a' && (s_[i_] | 0x20) <= 'z'))
          return Escaped{static_cast<char32_t>(s_[i_++] % 32), 0};
        return malformed("has an invalid \\c escape");
      case 'x':
      case 'u': {
        const size_t digits = e == 'x' ? 2 : 4;
        char32_t value = hex_digits(digits);
        if (value == kBadHex) return malformed("has an invalid hexadecimal escape");
        // A surrogate pair written as two escapes is one code point.
        if (e == 'u' && value >= 0xD800 && value <= 0xDBFF && at('\\') && peek(1) == 'u') {
          const size_t saved = i_;
          i_ += 2;
          const char32_t low = hex_digits(4);
          if (low >= 0xDC00 && low <= 0xDFFF)
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          else
            i_ = saved;
        }
        return Escaped{value, 0};
      }
      default:
        break;
    }
    // \1 to \9 would be back-references, which the matcher does not take.
    if (e >= '1' && e <= '9') return malformed("has a back-reference");
    if (e == 0) return malformed("ends with a backslash");
    (void)in_class;  // identity escapes the checks allowed: syntax characters and punctuators
    return Escaped{e, 0};
  }

  // At most four hex digits give 0xFFFF, so this value can never be a real result.
  static constexpr char32_t kBadHex = 0xFFFFFFFF;
  char32_t hex_digits(size_t count) {
    char32_t value = 0;
    for (size_t k = 0; k < count; ++k) {
      const int digit = i_ < s_.size() ? hex_value(s_[i_]) : -1;
      if (digit < 0) return kBadHex;
      value = value * 16 + static_cast<char32_t>(digit);
      ++i_;
    }
    return value;
  }

  std::u32string_view s_;
  size_t i_ = 0;
};

// Results above cap are clamped, so counts stop growing once the limit is passed.
size_t saturating_add(size_t a, size_t b, size_t cap) { return std::min(cap, a + b); }

// b > cap / a is tested before multiplying so that a * b cannot wrap; with cap 1001, a 10 and b
// 200 this returns cap.
size_t saturating_mul(size_t a, size_t b, size_t cap) {
  if (a != 0 && b > cap / a) return cap;
  return std::min(cap, a * b);
}

}  // namespace

// ASCII letters, digits and underscore only, with no Unicode word characters.
bool is_regexp_word_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '_';
}

// Membership is tested on the code point and, with ignore_case, also on its other ASCII case.
// Negation applies afterwards, so "[^a]" with ignore_case rejects both 'a' and 'A'.
bool RegexpClass::matches(char32_t c, bool ignore_case) const {
  auto has = [this](char32_t x) {
    for (const auto& [low, high] : ranges)
      if (x >= low && x <= high) return true;
    if (!escapes) return false;
    // Escape bits are tested only when no range matched.
    const bool digit = is_ascii_digit(x), word = is_regexp_word_char(x), space = is_regexp_space(x);
    return ((escapes & kDigit) && digit) || ((escapes & kNotDigit) && !digit) ||
           ((escapes & kWord) && word) || ((escapes & kNotWord) && !word) ||
           ((escapes & kSpace) && space) || ((escapes & kNotSpace) && !space);
  };
  const bool member = has(c) || (ignore_case && other_case(c) != c && has(other_case(c)));
  return member != negated;
}

// The size check runs after a successful parse; passing the limit lets the count stop early.
Result<RegexpNode> parse_regexp(std::u32string_view source) {
  auto node = RegexpParser(source).parse();
  if (!node) return node;
  if (regexp_state_count(*node, kMaxRegexpStates) > kMaxRegexpStates)
    return malformed("is too large to match in bounded time");
  return node;
}

// Estimates the states PartListNfa::regexp builds for the node: one per leaf, one more per
// sequence or alternation item, and one copy of the body per repeat count. Every sum is capped at
// limit + 1, so the result stays finite even for nested huge counts, and any value above limit
// means too large.
size_t regexp_state_count(const RegexpNode& node, size_t limit) {
  const size_t cap = limit + 1;
  switch (node.kind) {
    case RegexpNode::Kind::Empty:
    case RegexpNode::Kind::Char:
    case RegexpNode::Kind::Class:
      return 1;
    // The +2 covers the Assert state and the body's own Match state.
    case RegexpNode::Kind::Assertion:
      // A lookahead's body is an automaton of its own, with its own final state.
      return node.items.empty() ? 1
                                : saturating_add(regexp_state_count(node.items[0], limit), 2, cap);
    case RegexpNode::Kind::Sequence:
    case RegexpNode::Kind::Alternation: {
      size_t total = 1;
      for (const auto& item : node.items)
        total = saturating_add(total, regexp_state_count(item, limit) + 1, cap);
      return total;
    }
    case RegexpNode::Kind::Repeat: {
      // Copies follow the unrolling: a{3} counts 3, a{2,} counts min + 1 = 3, and a{2,4} counts
      // max = 4. With body 1 + 1 = 2, a{3} totals 3 × 2 + 1 = 7.
      const size_t copies = node.unbounded ? size_t{node.min} + 1 : size_t{node.max};
      const size_t body = regexp_state_count(node.items[0], limit) + 1;
      // At least one copy is charged, so a{0} still counts its body.
      return saturating_add(saturating_mul(std::max<size_t>(copies, 1), body, cap), 1, cap);
    }
  }
  // Reached only for a kind the switch does not list, which then counts as too large.
  return cap;
}

}  // namespace orlo::shell::url_detail
