/*
 * Checks parse_json against two kinds of refusal, each with its own fixed message: text nested
 * past kMaxJsonDepth, and text that is not JSON at all. Well-formed text must give the same value
 * as Json::parse.
 */
#include "shell/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace orlo::shell;

namespace {

// Nests depth empty arrays inside each other; depth 2 gives "[[]]".
std::string arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Wraps the number 1 in depth single-key objects; depth 2 gives {"a":{"a":1}}.
std::string objects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  return text + std::string(depth, '}');
}

}  // namespace

TEST(JsonText, NestingIsLimitedWhenTheTextIsRead) {
  struct Case {
    std::string text;
    bool read;
  } cases[] = {
      {arrays(kMaxJsonDepth), true},
      {objects(kMaxJsonDepth), true},
      {arrays(kMaxJsonDepth + 1), false},
      {objects(kMaxJsonDepth + 1), false},
      {objects(100000), false},
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
      // Siblings do not add up.
      {"[" + arrays(kMaxJsonDepth - 1) + "," + arrays(kMaxJsonDepth - 1) + "]", true},
  };
  for (const auto& c : cases) {
    auto value = parse_json(c.text);
    // Only the first 40 characters are printed on failure, as the deepest case runs to hundreds of
    // kilobytes.
    EXPECT_EQ(value.ok(), c.read) << c.text.substr(0, 40);
    if (!c.read) {
      EXPECT_EQ(value.error().text, "nested deeper than 128 levels");
    }
  }
}

TEST(JsonText, TextThatIsNotJsonIsRefused) {
  // In order: empty text, an unclosed object, a trailing comma, trailing garbage after a whole
  // value, and a cut-off literal.
  for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "nul"}) {
    auto value = parse_json(text);
    ASSERT_FALSE(value.ok()) << text;
    EXPECT_EQ(value.error().text, "not valid JSON");
  }
  // The "]" inside the string must not close the array early.
  EXPECT_EQ(parse_json(R"({"a":[1,"]"]})").value(), Json::parse(R"({"a":[1,"]"]})"));
}
