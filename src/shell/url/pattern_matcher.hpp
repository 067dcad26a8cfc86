// Matching a compiled component against a string.
//
// A component is matched by an automaton built from its part list: the same language as the
// regular expression the standard generates for it, custom regexp groups included. Matching
// follows all paths at once, one input code point at a time, so it takes at most
// (states x input length) steps and no recursion on the input: no pattern can make it
// backtrack. Lookaheads are precomputed per input position by running their body backwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "shell/url/pattern_parser.hpp"
#include "shell/url/pattern_regexp.hpp"

namespace orlo::shell::url_detail {

class PartListNfa {
 public:
  // Builds the automaton; an error when a custom regexp is malformed, uses what the matcher
  // does not take, or is too large.
  static Result<PartListNfa> compile(const std::vector<Part>& parts, const PatternOptions& options);

  bool matches(std::string_view input) const;

 private:
  enum class Kind { Char, Class, Split, Epsilon, Assert, Match };
  struct State {
    Kind kind = Kind::Epsilon;
    char32_t c = 0;  // Char
    int index = -1;  // Class: into classes_; Assert: into assertions_
    int out = -1;
    int out1 = -1;
  };
  struct Fragment {
    int start;
    std::vector<std::pair<int, int>> outs;  // (state, which out) left dangling
  };
  struct Assertion {
    RegexpAssertion kind;
    int body_start = -1;  // lookaheads: their body, built backwards, ending in body_match
    int body_match = -1;
  };
  class Run;

  PartListNfa() = default;
  int add(State state);
  int add_class(RegexpClass set);
  void patch(const Fragment& fragment, int target);
  Fragment epsilon();
  Fragment literal(std::string_view utf8);
  Fragment one_of(RegexpClass set);
  Fragment value(const Part& part);
  Fragment sequence(Fragment a, Fragment b);
  Fragment optional(Fragment a);
  Fragment star(Fragment a);
  Fragment plus(Fragment a);
  Fragment part_fragment(const Part& part, const RegexpNode* regexp);
  Fragment regexp(const RegexpNode& node, bool backwards);

  std::vector<State> states_;
  std::vector<RegexpClass> classes_;
  std::vector<Assertion> assertions_;
  int start_ = -1;
  int match_ = -1;
  char32_t delimiter_ = 0;
  bool has_delimiter_ = false;
  bool ignore_case_ = false;
};

class ComponentMatcher {
 public:
  static Result<ComponentMatcher> create(const std::vector<Part>& parts,
                                         const PatternOptions& options);
  bool matches(std::string_view input) const;

 private:
  std::shared_ptr<const PartListNfa> nfa_;
};

}  // namespace orlo::shell::url_detail
