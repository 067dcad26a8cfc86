// Fuzzes URL patterns. Input: a pattern, a newline, a URL. Checks that parsing and testing do not
// crash or hang, and that the component automaton agrees with the generated regular expression
// as the C++ engine runs it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url/encoding.hpp"
#include "shell/url/pattern_matcher.hpp"
#include "shell/url/pattern_parser.hpp"
#include "shell/url/url_pattern.hpp"

using namespace orlo::shell;

namespace {

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// The C++ engine backtracks: every wildcard, modifier and quantifier can multiply the ways it
// tries by the input's length. Past a few of them the check is left out, so that a slow input
// is a finding of the product, never of the check.
size_t repetitions(const std::vector<url_detail::Part>& parts) {
  using url_detail::PartModifier;
  using url_detail::PartType;
  size_t count = 0;
  for (const auto& part : parts) {
    if (part.type == PartType::SegmentWildcard || part.type == PartType::FullWildcard) ++count;
    if (part.modifier != PartModifier::None) ++count;
    for (char c : part.value)
      if (c == '*' || c == '+' || c == '?' || c == '{') ++count;
  }
  return count;
}

void check_matcher_agrees(std::string_view pattern, std::string_view text) {
  using namespace url_detail;
  // Where the C++ engine reads ECMAScript otherwise: bytes for code points, and \cX as X.
  if (!is_ascii(pattern) || !is_ascii(text) || pattern.find("\\c") != std::string_view::npos)
    return;
  EncodingCallback identity = [](const std::string& s) -> Result<std::string> { return s; };
  for (const auto& options : {pathname_options(), hostname_options(), default_options()}) {
    auto parts = parse_pattern_string(utf8_to_code_points(pattern), options, identity);
    if (!parts || repetitions(*parts) > 3) return;
    auto nfa = PartListNfa::compile(*parts, options);
    if (!nfa) continue;
    bool expected;
    try {
      std::regex regex(generate_regexp(*parts, options).first, std::regex::ECMAScript);
      expected = std::regex_search(text.begin(), text.end(), regex);
    } catch (const std::regex_error&) {
      continue;
    }
    if (nfa->matches(text) != expected) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string_view pattern = input.substr(0, newline);
  std::string_view url = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  // The whole URL, however long: matching must stay bounded for any pattern.
  for (std::string_view base : {std::string_view(), std::string_view("https://example.com/a/b")}) {
    auto compiled = UrlPattern::parse(pattern, base);
    if (!compiled) continue;
    (void)compiled->test(url);
    (void)compiled->test("https://example.com/a/b?c#d");
  }
  if (url.size() <= 12 && pattern.size() <= 32) check_matcher_agrees(pattern, url);
  return 0;
}
