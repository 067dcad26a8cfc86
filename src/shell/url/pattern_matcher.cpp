#include "shell/url/pattern_matcher.hpp"

#include <pthread.h>

#include <utility>

namespace orlo::shell::url_detail {

PartListNfa::PartListNfa(const std::vector<Part>& parts, const PatternOptions& options)
    : delimiter_(options.delimiter) {
  Fragment whole = literal("");
  for (const auto& part : parts) whole = sequence(std::move(whole), part_fragment(part));
  int match = add({Kind::Match, 0, -1, -1});
  patch(whole, match);
  start_ = whole.start;
}

int PartListNfa::add(State state) {
  states_.push_back(state);
  return static_cast<int>(states_.size()) - 1;
}

void PartListNfa::patch(const Fragment& fragment, int target) {
  for (auto [state, which] : fragment.outs)
    (which == 0 ? states_[state].out : states_[state].out1) = target;
}

PartListNfa::Fragment PartListNfa::literal(std::string_view text) {
  int first = add({Kind::Epsilon, 0, -1, -1});
  int last = first;
  for (char c : text) {
    int s = add({Kind::Char, c, -1, -1});
    states_[last].out = s;
    last = s;
  }
  return {first, {{last, 0}}};
}

PartListNfa::Fragment PartListNfa::sequence(Fragment a, Fragment b) {
  patch(a, b.start);
  return {a.start, std::move(b.outs)};
}

PartListNfa::Fragment PartListNfa::optional(Fragment a) {
  int split = add({Kind::Split, 0, a.start, -1});
  auto outs = std::move(a.outs);
  outs.emplace_back(split, 1);
  return {split, std::move(outs)};
}

PartListNfa::Fragment PartListNfa::star(Fragment a) {
  int split = add({Kind::Split, 0, a.start, -1});
  patch(a, split);
  return {split, {{split, 1}}};
}

PartListNfa::Fragment PartListNfa::plus(Fragment a) {
  int split = add({Kind::Split, 0, a.start, -1});
  patch(a, split);
  return {a.start, {{split, 1}}};
}

// "[^delimiter]+?" or ".*"
PartListNfa::Fragment PartListNfa::value(const Part& part) {
  if (part.type == PartType::FullWildcard) {
    int any = add({Kind::AnyButNewline, 0, -1, -1});
    return star(Fragment{any, {{any, 0}}});
  }
  int s = delimiter_.empty() ? add({Kind::Any, 0, -1, -1})
                             : add({Kind::NotChar, delimiter_[0], -1, -1});
  Fragment one{s, {{s, 0}}};
  return plus(std::move(one));
}

PartListNfa::Fragment PartListNfa::part_fragment(const Part& part) {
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
  auto value_fragment = [&] { return value(part); };
  const bool repeating =
      part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
  if (part.prefix.empty() && part.suffix.empty()) return apply(value_fragment(), part.modifier);
  if (!repeating) {
    Fragment f = sequence(literal(part.prefix), value_fragment());
    f = sequence(std::move(f), literal(part.suffix));
    return apply(std::move(f), part.modifier);
  }
  // prefix value (suffix prefix value)* suffix, all optional for zero-or-more
  Fragment f = sequence(literal(part.prefix), value_fragment());
  Fragment again = sequence(literal(part.suffix), literal(part.prefix));
  again = sequence(std::move(again), value_fragment());
  f = sequence(std::move(f), star(std::move(again)));
  f = sequence(std::move(f), literal(part.suffix));
  if (part.modifier == PartModifier::ZeroOrMore) f = optional(std::move(f));
  return f;
}

void PartListNfa::add_closure(std::vector<int>& list, std::vector<unsigned>& mark,
                              unsigned generation, int state) const {
  // Iterative epsilon closure; the NFA may be large, recursion is avoided on purpose.
  std::vector<int> stack{state};
  while (!stack.empty()) {
    int s = stack.back();
    stack.pop_back();
    if (s < 0 || mark[static_cast<size_t>(s)] == generation) continue;
    mark[static_cast<size_t>(s)] = generation;
    const State& st = states_[static_cast<size_t>(s)];
    if (st.kind == Kind::Split) {
      stack.push_back(st.out1);
      stack.push_back(st.out);
    } else if (st.kind == Kind::Epsilon) {
      stack.push_back(st.out);
    } else {
      list.push_back(s);
    }
  }
}

bool PartListNfa::matches(std::string_view input) const {
  std::vector<unsigned> mark(states_.size(), 0);
  unsigned generation = 1;
  std::vector<int> current, next;
  add_closure(current, mark, generation, start_);
  for (char c : input) {
    ++generation;
    next.clear();
    for (int s : current) {
      const State& st = states_[static_cast<size_t>(s)];
      bool step = false;
      switch (st.kind) {
        case Kind::Char:
          step = st.c == c;
          break;
        case Kind::NotChar:
          step = st.c != c;
          break;
        case Kind::AnyButNewline:
          step = c != '\n' && c != '\r';
          break;
        case Kind::Any:
          step = true;
          break;
        default:
          break;
      }
      if (step) add_closure(next, mark, generation, st.out);
    }
    std::swap(current, next);
    if (current.empty()) return false;
  }
  for (int s : current)
    if (states_[static_cast<size_t>(s)].kind == Kind::Match) return true;
  return false;
}

namespace {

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

bool is_hex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

Error unsupported(const std::string& why) {
  return Error("invalid pattern: regular expression " + why, ErrorKind::InvalidInput);
}

// Checks the escape at s[i] (s[i] == '\\'), inside a class or not; returns its length.
Result<size_t> check_escape(std::string_view s, size_t i, bool in_class) {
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
      if (i + 2 < s.size() && is_digit(s[i + 2])) return unsupported("has an octal escape");
      return size_t{2};
    case 'c':
      if (i + 2 < s.size() && ((s[i + 2] | 0x20) >= 'a' && (s[i + 2] | 0x20) <= 'z'))
        return size_t{3};
      return unsupported("has an invalid \\c escape");
    case 'x':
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
  if (e >= '1' && e <= '9') {
    if (in_class) return unsupported("has a back reference in a class");
    return size_t{2};
  }
  if (is_syntax_character(e)) return size_t{2};
  if (in_class && (e == '-' || is_class_set_reserved_double_punctuator(e))) return size_t{2};
  return unsupported("has an invalid identity escape");
}

}  // namespace

Status check_v_flag_regexp(std::string_view s) {
  size_t groups = 0;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\\') {
      auto n = check_escape(s, i, false);
      if (!n) return n.error();
      i += *n;
      continue;
    }
    if (c == '(') {
      if (i + 1 < s.size() && s[i + 1] == '?') {
        if (i + 2 >= s.size() || (s[i + 2] != ':' && s[i + 2] != '=' && s[i + 2] != '!'))
          return unsupported("uses an unsupported group kind");
      } else {
        ++groups;
      }
      ++i;
      continue;
    }
    if (c == ']' || c == '}') return unsupported("has an unbalanced bracket");
    if (c == '{') {
      // Only a quantifier {n}, {n,}, {n,m} is allowed.
      size_t j = i + 1;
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
          if (!after_atom || j + 1 >= s.size() || s[j + 1] == ']' || s[j + 1] == '-')
            return unsupported("has an unescaped '-' in a class");
          ++j;
          continue;
        }
        if (is_class_set_syntax_character(d))
          return unsupported("has an unescaped syntax character in a class");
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
  (void)groups;
  return ok();
}

Result<ComponentMatcher> ComponentMatcher::create(const std::vector<Part>& parts,
                                                  const PatternOptions& options) {
  ComponentMatcher matcher;
  bool has_regexp = false;
  for (const auto& part : parts) {
    if (part.type != PartType::Regexp) continue;
    has_regexp = true;
    if (auto s = check_v_flag_regexp(part.value); !s) return s.error();
  }
  if (!has_regexp) {
    matcher.nfa_ = std::make_shared<PartListNfa>(parts, options);
    return matcher;
  }
  auto [source, names] = generate_regexp(parts, options);
  try {
    auto flags = std::regex::ECMAScript | std::regex::optimize;
    if (options.ignore_case) flags |= std::regex::icase;
    matcher.regex_ = std::make_shared<std::regex>(source, flags);
  } catch (const std::regex_error& e) {
    return unsupported(std::string("is not valid: ") + e.what());
  }
  return matcher;
}

namespace {

struct RegexJob {
  const std::regex* regex;
  std::string_view input;
  bool result = false;
};

void* run_regex_job(void* arg) {
  auto* job = static_cast<RegexJob*>(arg);
  try {
    job->result = std::regex_search(job->input.begin(), job->input.end(), *job->regex);
  } catch (const std::regex_error&) {
    job->result = false;  // complexity or stack limits of the engine
  }
  return nullptr;
}

}  // namespace

bool ComponentMatcher::matches(std::string_view input) const {
  if (nfa_) return nfa_->matches(input);
  RegexJob job{regex_.get(), input};
  // std::regex backtracks recursively, about a frame per input character: short inputs run
  // here, long ones on a thread with a stack big enough for them.
  constexpr size_t kInlineLimit = 2048;
  if (input.size() <= kInlineLimit) {
    run_regex_job(&job);
    return job.result;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t stack = std::min<size_t>(input.size() * 2048 + (8u << 20), size_t{1} << 31);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, run_regex_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return job.result;
}

}  // namespace orlo::shell::url_detail
