// The custom regular expressions of a pattern's groups ("/:id(\\d+)"): the checks of the 'v' flag
// and a syntax tree that the component matcher builds its automaton from.
//
// Back-references are refused: with them a regular expression is no longer a finite automaton,
// and matching may take time exponential in the input. Everything else the 'v' flag allows in a
// pattern group is kept; the tree is small enough to bound what matching it costs.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell::url_detail {

// Checks a custom regexp against the rules of the 'v' flag (a lone brace, an unescaped '-' or
// syntax character in a class, an identity escape of a letter, ...), and refuses what the
// matcher does not take: back-references, named groups, lookbehinds, property escapes.
Status check_v_flag_regexp(std::string_view regexp);

// Members of a character class besides its ranges: the class escapes \d \D \w \W \s \S.
enum ClassEscape : unsigned {
  kDigit = 1,
  kNotDigit = 2,
  kWord = 4,
  kNotWord = 8,
  kSpace = 16,
  kNotSpace = 32,
};

struct RegexpClass {
  std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
  unsigned escapes = 0;                               // ClassEscape bits
  bool negated = false;

  // Whether `c` is a member, negation applied; with `ignore_case`, ASCII letters of either case.
  bool matches(char32_t c, bool ignore_case) const;
};

enum class RegexpAssertion { Start, End, WordBoundary, NotWordBoundary, Lookahead, NotLookahead };

struct RegexpNode {
  enum class Kind { Empty, Char, Class, Assertion, Sequence, Alternation, Repeat };
  Kind kind = Kind::Empty;
  char32_t c = 0;                 // Char
  RegexpClass set;                // Class
  RegexpAssertion assertion{};    // Assertion
  std::vector<RegexpNode> items;  // Sequence, Alternation; Repeat and lookaheads: their body
  unsigned min = 0;               // Repeat
  unsigned max = 0;               // Repeat, when bounded
  bool unbounded = false;         // Repeat
};

// At most this many automaton states for one regexp, repetitions counted out, so that one
// group cannot make matching slow ("(a{1000}){1000}").
inline constexpr size_t kMaxRegexpStates = 4096;

// Whether `c` is a word character for \w and \b.
bool is_regexp_word_char(char32_t c);

// Parses a regexp that check_v_flag_regexp accepted; an error for what is still malformed (a
// quantifier with nothing to repeat, {2,1}, unbalanced parentheses) or too large.
Result<RegexpNode> parse_regexp(std::u32string_view source);

// The automaton states the node needs, counted as the matcher builds it; saturates at `limit`+1.
size_t regexp_state_count(const RegexpNode& node, size_t limit);

}  // namespace orlo::shell::url_detail
