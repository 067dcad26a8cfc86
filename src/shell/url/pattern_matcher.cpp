/*
 * Compiles a component's part list into a nondeterministic automaton and matches strings against
 * it. compile parses every custom regexp group first, then chains one fragment per part with
 * sequence and ties the exits still dangling to a single Match state. A Fragment is a start state
 * plus the out slots still waiting for a target, which patch later fills. Matching builds a Run
 * per input that advances all live states together, one code point at a time. Lookaheads are
 * answered from per-position tables that Run fills lazily by running each lookahead's
 * backwards-built body from the input's end.
 */
#include "shell/url/pattern_matcher.hpp"

#include <utility>

#include "shell/url/encoding.hpp"

namespace orlo::shell::url_detail {

// Custom regexps are parsed in a first pass so that any error returns before a state is built. The
// second loop takes them back by counting, which holds only because both loops skip exactly the
// non-Regexp parts, in the same order.
Result<PartListNfa> PartListNfa::compile(const std::vector<Part>& parts,
                                         const PatternOptions& options) {
  std::vector<RegexpNode> regexps;
  for (const auto& part : parts) {
    if (part.type != PartType::Regexp) continue;
    // The syntax check runs on the UTF-8 text; parse_regexp then works on code points and also
    // rejects trees over its state limit.
    if (auto checked = check_v_flag_regexp(part.value); !checked) return checked.error();
    auto parsed = parse_regexp(utf8_to_code_points(part.value));
    if (!parsed) return parsed.error();
    regexps.push_back(std::move(*parsed));
  }
  PartListNfa nfa;
  nfa.ignore_case_ = options.ignore_case;
  // Only the delimiter's first byte is kept, which covers it because the options hold either
  // nothing or one ASCII code point. With no delimiter, value() adds no range to the segment
  // wildcard's class.
  if (!options.delimiter.empty()) {
    nfa.delimiter_ = static_cast<unsigned char>(options.delimiter[0]);
    nfa.has_delimiter_ = true;
  }
  // Starting from an epsilon gives an empty part list a fragment too: its start leads straight to
  // Match, so only the empty string matches.
  Fragment whole = nfa.epsilon();
  size_t next_regexp = 0;
  for (const auto& part : parts) {
    // next_regexp moves only on Regexp parts, which keeps it aligned with the vector filled above.
    const RegexpNode* regexp = part.type == PartType::Regexp ? &regexps[next_regexp++] : nullptr;
    whole = nfa.sequence(std::move(whole), nfa.part_fragment(part, regexp));
  }
  // Match is added last and every exit still dangling is tied to it, so every path through all the
  // parts ends there.
  nfa.match_ = nfa.add({Kind::Match});
  nfa.patch(whole, nfa.match_);
  nfa.start_ = whole.start;
  return nfa;
}

// States are referred to by index because push_back may reallocate; a State reference taken before
// a later add() would dangle.
int PartListNfa::add(State state) {
  states_.push_back(state);
  return static_cast<int>(states_.size()) - 1;
}

int PartListNfa::add_class(RegexpClass set) {
  classes_.push_back(std::move(set));
  return static_cast<int>(classes_.size()) - 1;
}

// Each dangling slot names a state and which exit it is: 0 fills out, anything else fills out1.
void PartListNfa::patch(const Fragment& fragment, int target) {
  for (auto [state, which] : fragment.outs)
    (which == 0 ? states_[state].out : states_[state].out1) = target;
}

PartListNfa::Fragment PartListNfa::epsilon() {
  int s = add({Kind::Epsilon});
  return {s, {{s, 0}}};
}

// Each code point becomes one Char state after a leading epsilon. "ab" gives Epsilon, 'a', 'b'
// with the exit of 'b' dangling, and an empty string gives the epsilon alone.
PartListNfa::Fragment PartListNfa::literal(std::string_view utf8) {
  Fragment f = epsilon();
  for (char32_t c : utf8_to_code_points(utf8)) {
    int s = add({Kind::Char, c});
    f = sequence(std::move(f), Fragment{s, {{s, 0}}});
  }
  return f;
}

PartListNfa::Fragment PartListNfa::one_of(RegexpClass set) {
  int s = add({Kind::Class, 0, add_class(std::move(set))});
  return {s, {{s, 0}}};
}

// Every exit of a is wired to b's start. The result begins at a and leaves b's exits dangling, so
// a's own slot list is used up.
PartListNfa::Fragment PartListNfa::sequence(Fragment a, Fragment b) {
  patch(a, b.start);
  return {a.start, std::move(b.outs)};
}

// The Split's out enters a and its out1 skips it. Both a's exits and out1 stay dangling, which
// gives zero or one pass.
PartListNfa::Fragment PartListNfa::optional(Fragment a) {
  int split = add({Kind::Split, 0, -1, a.start});
  auto outs = std::move(a.outs);
  outs.emplace_back(split, 1);
  return {split, std::move(outs)};
}

// a's exits loop back to the Split, so only out1 leaves: zero or more passes, entered at the
// Split.
PartListNfa::Fragment PartListNfa::star(Fragment a) {
  int split = add({Kind::Split, 0, -1, a.start});
  patch(a, split);
  return {split, {{split, 1}}};
}

// Unlike star, the fragment starts at a itself, so one pass is required before the Split can loop
// back or leave through out1.
PartListNfa::Fragment PartListNfa::plus(Fragment a) {
  int split = add({Kind::Split, 0, -1, a.start});
  patch(a, split);
  return {a.start, {{split, 1}}};
}

// "[^delimiter]+?" or ".*"
PartListNfa::Fragment PartListNfa::value(const Part& part) {
  // Both wildcards are negated classes. The full wildcard excludes only the line terminators, like
  // the regexp '.', and is starred. The segment wildcard excludes the delimiter and needs at least
  // one code point, so with delimiter '/' it matches "ab" but not "a/b". The lazy '?' in its
  // regexp text does not change which strings match, so plus() is enough.
  RegexpClass set;
  set.negated = true;
  if (part.type == PartType::FullWildcard) {
    set.ranges = {{'\n', '\n'}, {'\r', '\r'}, {0x2028, 0x2029}};
    return star(one_of(std::move(set)));
  }
  if (has_delimiter_) set.ranges = {{delimiter_, delimiter_}};
  return plus(one_of(std::move(set)));
}

// Builds the same language as the group generate_regexp writes for the part, custom regexp
// included.
PartListNfa::Fragment PartListNfa::part_fragment(const Part& part, const RegexpNode* custom) {
  auto apply = [this](Fragment f, PartModifier m) {
    switch (m) {
      case PartModifier::Optional:
        return optional(std::move(f));
      case PartModifier::ZeroOrMore:
        return star(std::move(f));
      case PartModifier::OneOrMore:
        return plus(std::move(f));
      case PartModifier::None:
        break;
    }
    return f;
  };
  if (part.type == PartType::FixedText) return apply(literal(part.value), part.modifier);
  // This is a lambda because the repeating form needs the value twice, and each use must build its
  // own states: a fragment's states cannot sit in two places of the graph.
  auto value_fragment = [&] { return custom ? regexp(*custom, false) : value(part); };
  const bool repeating =
      part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
  // With no prefix and no suffix, the modifier applies to the value alone.
  if (part.prefix.empty() && part.suffix.empty()) return apply(value_fragment(), part.modifier);
  // Prefix, value and suffix form one unit for the modifier. Under pathname options "/:id?" may
  // match nothing or "/x", but never "x".
  if (!repeating) {
    Fragment f = sequence(literal(part.prefix), value_fragment());
    f = sequence(std::move(f), literal(part.suffix));
    return apply(std::move(f), part.modifier);
  }
  // prefix value (suffix prefix value)* suffix, all optional for zero-or-more
  Fragment f = sequence(literal(part.prefix), value_fragment());
  // Traced for prefix "/", no suffix and OneOrMore: "/" value, then ("" "/" value)*, which accepts
  // "/a" and "/a/b". Each value is a fresh copy from the lambda.
  Fragment again = sequence(literal(part.suffix), literal(part.prefix));
  again = sequence(std::move(again), value_fragment());
  f = sequence(std::move(f), star(std::move(again)));
  f = sequence(std::move(f), literal(part.suffix));
  // ZeroOrMore differs from OneOrMore only in this outer optional, which also lets the prefix and
  // suffix be absent.
  if (part.modifier == PartModifier::ZeroOrMore) f = optional(std::move(f));
  return f;
}

// The node's fragment; `backwards` builds it for reading the input from its end (a lookahead's
// body: sequences reversed, everything else the same).
PartListNfa::Fragment PartListNfa::regexp(const RegexpNode& node, bool backwards) {
  using K = RegexpNode::Kind;
  switch (node.kind) {
    case K::Empty:
      return epsilon();
    case K::Char: {
      int s = add({Kind::Char, node.c});
      return {s, {{s, 0}}};
    }
    case K::Class:
      return one_of(node.set);
    // Only lookaheads carry a body. It is built backwards and ends in its own Match state, which
    // the main path never reaches. The Assert state keeps just the assertion's index, and Run
    // answers it at match time.
    case K::Assertion: {
      Assertion assertion{node.assertion};
      if (!node.items.empty()) {
        // The body is built backwards whatever the outer direction, because Run::lookahead always
        // reads the input from its end.
        Fragment body = regexp(node.items[0], true);
        assertion.body_match = add({Kind::Match});
        patch(body, assertion.body_match);
        assertion.body_start = body.start;
      }
      assertions_.push_back(assertion);
      int s = add({Kind::Assert, 0, static_cast<int>(assertions_.size()) - 1});
      return {s, {{s, 0}}};
    }
    case K::Sequence: {
      Fragment f = epsilon();
      // Reading backwards, the items must come in reverse order: "ab" is built as 'b' then 'a'.
      for (size_t k = 0; k < node.items.size(); ++k)
        f = sequence(std::move(f),
                     regexp(node.items[backwards ? node.items.size() - 1 - k : k], backwards));
      return f;
    }
    case K::Alternation: {
      // split -> first | (split -> second | (... | last))
      std::vector<Fragment> ways;
      // All branches are built first. The loop then folds from the last one backwards, each new
      // Split taking branch k on out and the rest on out1. So a|b|c becomes Split(a, Split(b, c)),
      // with every branch's exits dangling.
      for (const auto& item : node.items) ways.push_back(regexp(item, backwards));
      Fragment whole = std::move(ways.back());
      for (size_t k = ways.size() - 1; k-- > 0;) {
        int split = add({Kind::Split, 0, -1, ways[k].start, whole.start});
        auto outs = std::move(ways[k].outs);
        outs.insert(outs.end(), whole.outs.begin(), whole.outs.end());
        whole = Fragment{split, std::move(outs)};
      }
      return whole;
    }
    // A repeat is unrolled into copies of the body: min required copies, then either a star of one
    // more copy when unbounded, or max - min optional ones. a{2,4} becomes a a a? a? and a{2,}
    // becomes a a a*. This copying is what regexp_state_count charges for.
    case K::Repeat: {
      const RegexpNode& body = node.items[0];
      Fragment f = epsilon();
      for (unsigned k = 0; k < node.min; ++k) f = sequence(std::move(f), regexp(body, backwards));
      if (node.unbounded) return sequence(std::move(f), star(regexp(body, backwards)));
      for (unsigned k = node.min; k < node.max; ++k)
        f = sequence(std::move(f), optional(regexp(body, backwards)));
      return f;
    }
  }
  // Reached only for a kind the switch does not list.
  return epsilon();
}

// One call of matches(): the input as code points, and the truth of each lookahead at each
// position, computed when first needed.
class PartListNfa::Run {
 public:
  // The input is decoded once; lookaheads_ gets one empty table per assertion, filled on first
  // use.
  Run(const PartListNfa& nfa, std::string_view input)
      : nfa_(nfa), input_(utf8_to_code_points(input)), lookaheads_(nfa.assertions_.size()) {}

  // The live states are kept in current. Each one that accepts the next code point adds its out's
  // closure at the next position, and an empty set ends the run early. The answer is read only
  // after the last code point, so a match must consume the whole input.
  bool forward() {
    Threads threads(nfa_.states_.size());
    // The start state's closure is evaluated at position 0 before any input is read, so a leading
    // ^ holds there.
    threads.begin();
    add(threads, nfa_.start_, 0);
    threads.swap();
    for (size_t at = 0; at < input_.size(); ++at) {
      threads.begin();
      for (int s : threads.current)
        if (steps(s, input_[at])) add(threads, nfa_.states_[s].out, at + 1);
      if (threads.next.empty()) return false;
      threads.swap();
    }
    // Match is a non-consuming state that add() keeps in the list, so the run succeeded if Match
    // is among the final states.
    for (int s : threads.current)
      if (s == nfa_.match_) return true;
    return false;
  }

 private:
  // Two state lists, swapped at each step. mark records the generation in which a state was last
  // added, so raising generation clears all marks at once. generation starts at 0 and begin()
  // raises it to 1 before the first add, so the zero-filled marks never count as set.
  struct Threads {
    explicit Threads(size_t states) : mark(states, 0) {}
    void begin() {
      ++generation;
      next.clear();
    }
    void swap() { std::swap(current, next); }
    std::vector<unsigned> mark;
    unsigned generation = 0;
    std::vector<int> current, next;
  };

  // Only Char and Class states consume. With ignore_case, a Char compares ASCII letters with the
  // 0x20 bit set, so 'A' (0x41) and 'a' (0x61) match each other; other code points must be equal.
  bool steps(int s, char32_t c) const {
    const State& state = nfa_.states_[s];
    if (state.kind == Kind::Char)
      return state.c == c ||
             (nfa_.ignore_case_ && is_ascii_letter(c) && (state.c | 0x20) == (c | 0x20));
    if (state.kind == Kind::Class) return nfa_.classes_[state.index].matches(c, nfa_.ignore_case_);
    return false;
  }

  static bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

  // Positions outside the input count as non-word, so \b holds at 0 before "a" and at the end
  // after it.
  bool word_before(size_t at) const { return at > 0 && is_regexp_word_char(input_[at - 1]); }
  bool word_after(size_t at) const { return at < input_.size() && is_regexp_word_char(input_[at]); }

  bool holds(int index, size_t at) {
    const Assertion& assertion = nfa_.assertions_[index];
    switch (assertion.kind) {
      case RegexpAssertion::Start:
        return at == 0;
      case RegexpAssertion::End:
        return at == input_.size();
      case RegexpAssertion::WordBoundary:
        return word_before(at) != word_after(at);
      case RegexpAssertion::NotWordBoundary:
        return word_before(at) == word_after(at);
      case RegexpAssertion::Lookahead:
        return lookahead(index)[at] != 0;
      case RegexpAssertion::NotLookahead:
        return lookahead(index)[at] == 0;
    }
    return false;
  }

  // For each position, whether the lookahead's body matches some input from there on: its
  // backwards automaton reads the input from the end, with a thread starting at every position.
  const std::vector<char>& lookahead(int index) {
    // An empty table means not yet computed: a computed one has input length plus one entries,
    // never zero.
    auto& table = lookaheads_[index];
    if (!table.empty()) return table;
    const Assertion& assertion = nfa_.assertions_[index];
    // found[at] becomes 1 when the body's Match is live at position at. Traced for (?=a) on "ab":
    // at 2 the body waits for 'a'. 'b' fails and a new thread starts at 1. 'a' at 0 reaches Match
    // and found[0] is set, so the lookahead holds only at 0.
    std::vector<char> found(input_.size() + 1, 0);
    Threads threads(nfa_.states_.size());
    threads.begin();
    add(threads, assertion.body_start, input_.size());
    for (size_t at = input_.size();; --at) {
      // The swap comes first so that the states added for this position, on the previous pass or
      // before the loop, are the ones inspected.
      threads.swap();
      for (int s : threads.current)
        if (s == assertion.body_match) found[at] = 1;
      if (at == 0) break;
      threads.begin();
      for (int s : threads.current)
        if (steps(s, input_[at - 1])) add(threads, nfa_.states_[s].out, at - 1);
      // A fresh thread starts at every position, so one backwards pass finds a body match starting
      // at any point.
      add(threads, assertion.body_start, at - 1);
    }
    // Nested lookaheads write other entries of lookaheads_, which is never resized, so table stays
    // valid.
    table = std::move(found);
    return table;
  }

  // Adds the state and all it reaches without reading at position `at` to `threads.next`.
  void add(Threads& threads, int state, size_t at) {
    // An explicit stack, not recursion, follows the non-consuming edges. Marking a state before
    // expanding it ends loops such as a star of an empty body, and keeps any state from entering
    // next twice in one step.
    stack_.clear();
    stack_.push_back(state);
    while (!stack_.empty()) {
      const int s = stack_.back();
      stack_.pop_back();
      if (s < 0 || threads.mark[s] == threads.generation) continue;
      threads.mark[s] = threads.generation;
      const State& st = nfa_.states_[s];
      switch (st.kind) {
        case Kind::Split:
          stack_.push_back(st.out1);
          // The order of these two pushes does not change the set of states reached.
          stack_.push_back(st.out);
          break;
        case Kind::Epsilon:
          stack_.push_back(st.out);
          break;
        case Kind::Assert:
          // An assertion passes control on only when it holds at this position.
          if (holds_saving_stack(st.index, at)) stack_.push_back(st.out);
          break;
        default:
          // Char, Class and Match states end the closure and go into next.
          threads.next.push_back(s);
      }
    }
  }

  // A lookahead computed here runs add() itself; the closure in progress keeps its stack.
  bool holds_saving_stack(int index, size_t at) {
    // holds() may compute a lookahead table, which calls add() and clears stack_. The outer
    // closure's pending states are therefore moved aside and restored; without this they would be
    // lost.
    std::vector<int> saved = std::move(stack_);
    const bool result = holds(index, at);
    stack_ = std::move(saved);
    return result;
  }

  // This is a reference, so a Run must not outlive the automaton; matches() ensures this by using
  // a temporary.
  const PartListNfa& nfa_;
  std::u32string input_;
  std::vector<std::vector<char>> lookaheads_;
  std::vector<int> stack_;
};

// All mutable matching state lives in the Run, so matching leaves the automaton untouched and each
// call starts with empty lookahead tables.
bool PartListNfa::matches(std::string_view input) const { return Run(*this, input).forward(); }

Result<ComponentMatcher> ComponentMatcher::create(const std::vector<Part>& parts,
                                                  const PatternOptions& options) {
  auto nfa = PartListNfa::compile(parts, options);
  if (!nfa) return nfa.error();
  ComponentMatcher matcher;
  // A shared pointer to const means copies of the matcher share one automaton instead of copying
  // its states.
  matcher.nfa_ = std::make_shared<const PartListNfa>(std::move(*nfa));
  return matcher;
}

bool ComponentMatcher::matches(std::string_view input) const { return nfa_->matches(input); }

}  // namespace orlo::shell::url_detail
