// The record reader on a small record of its own: both forms, every error kind, positions.
#include <gtest/gtest.h>

#include "util/record_reader.hpp"

namespace {

using orlo::records::field;
using orlo::records::Presence;
using orlo::records::RecordSpec;
using orlo::shell::Json;

// name and flag are required; count, ratio and tags fall back to 7, 0.5 and an empty list; note
// may be left out of the object form.
struct Sample {
  std::string name;
  bool flag = false;
  uint32_t count = 7;
  std::optional<std::string> note;
  double ratio = 0.5;
  std::vector<std::string> tags;
  bool operator==(const Sample&) const = default;
};

// Built once as a static. The order of the fields is the order the array form reads them in.
const RecordSpec<Sample>& sample_spec() {
  static const RecordSpec<Sample> spec{"Sample",
                                       {field("name", &Sample::name), field("flag", &Sample::flag),
                                        field("count", &Sample::count, Presence::Default),
                                        field("note", &Sample::note, Presence::OptionalInObject),
                                        field("ratio", &Sample::ratio, Presence::Default),
                                        field("tags", &Sample::tags, Presence::Default)}};
  return spec;
}

// Reading from text reports positions in its errors; reading from a value (value_error below) does
// not.
orlo::shell::Result<Sample> from_text(std::string_view text) {
  return orlo::records::read_record_from_text(text, sample_spec());
}

std::string text_error(std::string_view text) {
  auto r = from_text(text);
  return r ? std::string("<read>") : r.error().text;
}

std::string value_error(const Json& value) {
  auto r = orlo::records::read_record_from_value(value, sample_spec());
  return r ? std::string("<read>") : r.error().text;
}

TEST(RecordReader, ObjectFormTakesMembersInAnyOrderSkipsUnknownAndFillsDefaults) {
  // The unknown member "other" is skipped together with everything nested in it, and white space
  // around the document is accepted.
  auto r = from_text(R"( {"flag": true, "other": {"deep": [1, {"x": null}]}, "name": "n"} )");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(*r, (Sample{"n", true, 7, std::nullopt, 0.5, {}}));

  auto full = from_text(
      R"({"name":"a\u00e9\ud83d\ude00\n","flag":false,"count":4294967295,"note":null,"ratio":2,"tags":["x","y"]})");
  ASSERT_TRUE(full.ok()) << full.error().text;
  EXPECT_EQ(full->name, "a\xc3\xa9\xf0\x9f\x98\x80\n");
  EXPECT_EQ(full->count, 4294967295u);
  EXPECT_EQ(full->note, std::nullopt);
  EXPECT_EQ(full->ratio, 2.0);
  EXPECT_EQ(full->tags, (std::vector<std::string>{"x", "y"}));
}

TEST(RecordReader, ArrayFormFollowsDeclarationOrder) {
  auto r = from_text(R"(["n", true, 3, "memo", 1.25, ["t"]])");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(*r, (Sample{"n", true, 3, "memo", 1.25, {"t"}}));
  // A defaulted field the array does not reach takes its default; the optional text does not
  // count as defaulted in this form.
  EXPECT_EQ(text_error(R"(["n", true])"),
            "invalid length 3, expected struct Sample with 6 elements at line 1 column 11");
  // A null fourth element fills note, and ratio and tags take their defaults.
  auto four = from_text(R"(["n", true, 3, null])");
  ASSERT_TRUE(four.ok()) << four.error().text;
  EXPECT_EQ(four->ratio, 0.5);
}

TEST(RecordReader, TextErrorsCarryTheirKindAndPosition) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"a","name":"b","flag":true})", "duplicate field `name` at line 1 column 18"},
      {R"({"flag":true})", "missing field `name` at line 1 column 13"},
      {"{\n  \"name\": \"a\"\n}", "missing field `flag` at line 3 column 1"},
      {R"({"name":"a","flag":"false"})",
       "invalid type: string \"false\", expected a boolean at line 1 column 26"},
      {R"({"name":5,"flag":true})",
       "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":null,"flag":true})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"a","flag":true,"count":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 34"},
      {R"({"name":"a","flag":true,"count":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 42"},
      {R"({"name":"a","flag":true,"count":150.0})",
       "invalid type: floating point `150.0`, expected u32 at line 1 column 37"},
      {R"({"name":"a","flag":true,"count":1e2})",
       "invalid type: floating point `100.0`, expected u32 at line 1 column 35"},
      {R"({"name":"a","flag":true,"ratio":"1"})",
       "invalid type: string \"1\", expected f64 at line 1 column 35"},
      {R"({"name":"a","flag":true,"tags":{}})",
       "invalid type: map, expected a sequence at line 1 column 31"},
      {R"({"name":"a","flag":true,"note":7})",
       "invalid type: integer `7`, expected a string at line 1 column 32"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
      {"true", "invalid type: boolean `true`, expected struct Sample at line 1 column 4"},
      {R"(["n", true, 3, null, 1, [], 9])", "trailing characters at line 1 column 29"},
      {R"({"name":"a","flag":true} x)", "trailing characters at line 1 column 26"},
      {R"({"name":"a","flag":true,})", "trailing comma at line 1 column 25"},
      {R"({"name":"a" "flag":true})", "expected `,` or `}` at line 1 column 13"},
      {R"({"name" "a"})", "expected `:` at line 1 column 9"},
      {R"({"name":"a)", "EOF while parsing a string at line 1 column 10"},
      {R"({"name":"a","flag":tru})", "expected ident at line 1 column 23"},
      {R"({"name":"a","flag":true,"x":01})", "invalid number at line 1 column 30"},
      {R"({"name":"a","flag":true,"x":[1,]})", "trailing comma at line 1 column 32"},
      {R"({"name":"a","flag":true,"x":"\q"})", "invalid escape at line 1 column 31"},
      {"{\"name\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {"{\"name\":\"\xff\"}", "invalid unicode code point at line 1 column 10"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{5:1}", "key must be a string at line 1 column 2"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text_error(text), expected) << text;
}

// 200 nested arrays in a skipped value are refused and 100 are read, so the depth bound lies
// between the two. The bound applies even to values the record does not keep.
TEST(RecordReader, DeepNestingInSkippedValuesIsBounded) {
  std::string deep =
      R"({"name":"a","flag":true,"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_NE(text_error(deep).find("recursion limit exceeded"), std::string::npos);
  std::string fine =
      R"({"name":"a","flag":true,"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_EQ(text_error(fine), "<read>");
}

TEST(RecordReader, ValueErrorsHaveNoPositionAndLongArraysAskForFewerElements) {
  // Value errors carry no position. An overlong array is reported as "expected fewer elements in
  // array" here, where the text reader says "trailing characters".
  const std::pair<Json, const char*> cases[] = {
      {Json::parse(R"({"flag":true})"), "missing field `name`"},
      {Json::parse(R"({"name":"a","flag":"false"})"),
       "invalid type: string \"false\", expected a boolean"},
      {Json::parse(R"({"name":"a","flag":true,"count":-1})"),
       "invalid value: integer `-1`, expected u32"},
      {Json::parse(R"({"name":"a","flag":true,"count":150.0})"),
       "invalid type: floating point `150.0`, expected u32"},
      {Json::parse(R"(["n"])"), "invalid length 1, expected struct Sample with 6 elements"},
      {Json::parse(R"(["n", true, 3, null, 1, [], 9])"),
       "invalid length 7, expected fewer elements in array"},
      {Json("text"), "invalid type: string \"text\", expected struct Sample"},
      {Json(nullptr), "invalid type: null, expected struct Sample"},
      {Json(-3), "invalid type: integer `-3`, expected struct Sample"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(value_error(value), expected) << value.dump();
  // Unknown keys are skipped in the value form too.
  auto ok = orlo::records::read_record_from_value(
      Json::parse(R"({"name":"a","flag":true,"count":9,"zz":[]})"), sample_spec());
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->count, 9u);
}

}  // namespace
