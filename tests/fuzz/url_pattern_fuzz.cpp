// Fuzzes URL patterns. Input: a pattern, a newline, a URL. Checks that parsing and testing do not
// crash, and that the part-list matcher agrees with the generated regular expression.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "shell/url/encoding.hpp"
#include "shell/url/pattern_matcher.hpp"
#include "shell/url/pattern_parser.hpp"
#include "shell/url/url_pattern.hpp"

using namespace orlo::shell;

namespace {

void check_matcher_agrees(std::string_view pattern, std::string_view text) {
  using namespace url_detail;
  url_detail::EncodingCallback identity = [](const std::string& s) -> Result<std::string> {
    for (unsigned char c : s)
      if (c >= 0x80) return Error("non-ASCII");
    return s;
  };
  for (const auto& options : {pathname_options(), hostname_options(), default_options()}) {
    auto parts = parse_pattern_string(utf8_to_code_points(pattern), options, identity);
    if (!parts) return;
    for (const auto& part : *parts)
      if (part.type == PartType::Regexp) return;
    PartListNfa nfa(*parts, options);
    bool expected;
    try {
      std::regex regex(generate_regexp(*parts, options).first, std::regex::ECMAScript);
      expected = std::regex_search(text.begin(), text.end(), regex);
    } catch (const std::regex_error&) {
      return;
    }
    if (nfa.matches(text) != expected) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string_view pattern = input.substr(0, newline);
  std::string_view url = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  // Custom regular expressions can backtrack exponentially, as they do in any ECMAScript
  // engine; keep their subject short so a slow input is not mistaken for a hang.
  const bool may_have_regexp = pattern.find('(') != std::string_view::npos;
  if (may_have_regexp && url.size() > 16) url = url.substr(0, 16);
  for (std::string_view base : {std::string_view(), std::string_view("https://example.com/a/b")}) {
    auto compiled = UrlPattern::parse(pattern, base);
    if (!compiled) continue;
    (void)compiled->test(url);
    (void)compiled->test("https://example.com/a/b?c#d");
  }
  // std::regex backtracks too, so the cross-check stays on small inputs.
  if (url.size() <= 12 && pattern.size() <= 24) check_matcher_agrees(pattern, url);
  return 0;
}
