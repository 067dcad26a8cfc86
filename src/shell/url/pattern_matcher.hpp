// Matching a compiled component against a string.
//
// A component without custom regular expressions is matched by a small NFA built from its part
// list: same language as the generated regular expression, linear time, no recursion. Components
// with regexp groups go through std::regex (ECMAScript) on the generated expression.
#pragma once

#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "shell/url/pattern_parser.hpp"

namespace orlo::shell::url_detail {

class PartListNfa {
 public:
  PartListNfa(const std::vector<Part>& parts, const PatternOptions& options);
  bool matches(std::string_view input) const;

 private:
  enum class Kind { Char, NotChar, AnyButNewline, Any, Split, Epsilon, Match };
  struct State {
    Kind kind = Kind::Epsilon;
    char c = 0;
    int out = -1;
    int out1 = -1;
  };
  struct Fragment {
    int start;
    std::vector<std::pair<int, int>> outs;  // (state, which out) left dangling
  };
  int add(State state);
  void patch(const Fragment& fragment, int target);
  Fragment literal(std::string_view text);
  Fragment value(const Part& part);
  Fragment sequence(Fragment a, Fragment b);
  Fragment optional(Fragment a);
  Fragment star(Fragment a);
  Fragment plus(Fragment a);
  Fragment part_fragment(const Part& part);
  void add_closure(std::vector<int>& list, std::vector<unsigned>& mark, unsigned generation,
                   int state) const;

  std::vector<State> states_;
  int start_ = -1;
  std::string delimiter_;
};

// Checks a custom regexp against the rules of the 'v' flag that std::regex would not enforce,
// and rejects what std::regex would read differently.
Status check_v_flag_regexp(std::string_view regexp);

class ComponentMatcher {
 public:
  static Result<ComponentMatcher> create(const std::vector<Part>& parts,
                                         const PatternOptions& options);
  bool matches(std::string_view input) const;

 private:
  std::shared_ptr<const PartListNfa> nfa_;
  std::shared_ptr<const std::regex> regex_;
};

}  // namespace orlo::shell::url_detail
