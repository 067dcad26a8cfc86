/*
 * Tests the four dock-badge commands and parse_badge_number by sending each command through
 * CommandFixture and checking two things: what the fake main window "orlo" shows (a number, or a
 * numberless flag) and the process-wide counter read by badge_count(). The shown badge and the
 * counter can differ. A label shows its number but resets the counter to 0, and a count outside 1
 * to 99999 clears both. Because the counter outlives each test, SetUp clears it before anything
 * else runs. The last tests cover a closed main window, a shell that refuses updates, and argument
 * type errors.
 */
#include "app/notification/badge.hpp"

#include <gtest/gtest.h>

#include "command_fixture.hpp"

using namespace orlo;
using orlo::testing::CommandFixture;
using shell::Json;

class Badge : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // Without this, a count left by an earlier test would carry into this one and break every
    // expectation that starts from zero.
    ASSERT_TRUE(send("clear_dock_badge").ok_null());  // the counter is process-wide
    ASSERT_EQ(badge_count(), 0);
  }
  // The number the fake main window shows; nullopt means it shows no number, either because the
  // badge is cleared or because it is a flag.
  std::optional<int64_t> shown() { return window()->badge; }
  // True when the main window shows the badge as a mark without a number.
  bool flagged() { return window()->badge_flag; }
};

TEST_F(Badge, IncrementCountsUpAndStopsAtTheLargestNumber) {
  EXPECT_TRUE(send("increment_dock_badge").ok_null());
  EXPECT_EQ(shown(), 1);
  // The third argument sends the call from window "orlo-1" rather than the main window.
  EXPECT_TRUE(send("increment_dock_badge", Json::object(), "orlo-1").ok_null());
  EXPECT_EQ(shown(), 2);  // the badge belongs to the main window, whoever asks
  EXPECT_EQ(window("orlo-1")->badge, std::nullopt);

  // 99999 is the largest count that shows (100000 clears, as the next test checks). An increment
  // from there leaves both the badge and the counter at 99999 instead of going to 100000.
  EXPECT_TRUE(send("set_dock_badge", {{"count", 99999}}).ok_null());
  EXPECT_TRUE(send("increment_dock_badge").ok_null());
  EXPECT_EQ(shown(), 99999);
  EXPECT_EQ(badge_count(), 99999);
}

TEST_F(Badge, SetShowsOnlyNumbersInRange) {
  EXPECT_TRUE(send("set_dock_badge", {{"count", 42}}).ok_null());
  EXPECT_EQ(shown(), 42);
  EXPECT_EQ(badge_count(), 42);
  // Zero, a negative number, null, a missing key and 100000 each clear the badge and the counter
  // without an error. The count is set to 7 first so that each clearing can be seen.
  for (Json args : {Json{{"count", 0}}, Json{{"count", -5}}, Json{{"count", nullptr}},
                    Json::object(), Json{{"count", 100000}}}) {
    // ASSERT rather than EXPECT, because a failed reset would make the case's result meaningless.
    ASSERT_TRUE(send("set_dock_badge", {{"count", 7}}).ok_null());
    EXPECT_TRUE(send("set_dock_badge", args).ok_null()) << args.dump();
    EXPECT_EQ(shown(), std::nullopt) << args.dump();
    EXPECT_EQ(badge_count(), 0) << args.dump();
  }
}

TEST_F(Badge, LabelsShowWholeNumbersAndResetTheCounter) {
  ASSERT_TRUE(send("set_dock_badge", {{"count", 5}}).ok_null());
  // Leading and trailing white space is trimmed, including the ideographic space U+3000, before
  // the label is read as 12. The counter is reset, so the next increment shows 1, not 13 or 6.
  EXPECT_TRUE(send("set_dock_badge_label", {{"label", " 12\u3000"}}).ok_null());
  EXPECT_EQ(shown(), 12);
  EXPECT_EQ(badge_count(), 0);
  EXPECT_TRUE(send("increment_dock_badge").ok_null());
  EXPECT_EQ(shown(), 1);

  // A label that is no whole number shows the badge without a number (a flag).
  struct Case {
    Json label;
    std::optional<int64_t> number;
    bool flag;
  };
  // Leading zeros and one sign are accepted, and "-4" shows a negative number even though
  // set_dock_badge would clear it. A blank or null label clears the badge with no flag. Anything
  // else that is not a whole number raises the flag, including "1.5", "1 2", "+-1" and a lone "-".
  const Case labels[] = {
      {"007", 7, false}, {"+3", 3, false},   {"-4", -4, false},    {"\u2022", {}, true},
      {"new", {}, true}, {"   ", {}, false}, {nullptr, {}, false}, {"1.5", {}, true},
      {"1 2", {}, true}, {"+-1", {}, true},  {"-", {}, true},
  };
  for (const auto& [label, number, flag] : labels) {
    // Resetting to 9 before each case makes a clearing label show as nullopt rather than the
    // previous case's value.
    ASSERT_TRUE(send("set_dock_badge", {{"count", 9}}).ok_null());
    EXPECT_TRUE(send("set_dock_badge_label", {{"label", label}}).ok_null()) << label.dump();
    EXPECT_EQ(shown(), number) << label.dump();
    EXPECT_EQ(flagged(), flag) << label.dump();
  }
  // A missing label clears the badge just as a null label does.
  EXPECT_TRUE(send("set_dock_badge_label", Json::object()).ok_null());
  EXPECT_EQ(shown(), std::nullopt);
  EXPECT_FALSE(flagged());
}

TEST_F(Badge, TheFlagStaysUntilClearedOrACountReplacesIt) {
  ASSERT_TRUE(send("set_dock_badge_label", {{"label", "\u2022"}}).ok_null());
  EXPECT_TRUE(flagged());
  EXPECT_TRUE(send("clear_dock_badge").ok_null());
  EXPECT_FALSE(flagged());

  ASSERT_TRUE(send("set_dock_badge_label", {{"label", "\u2022"}}).ok_null());
  // A count of 0 clears the flag along with the number.
  EXPECT_TRUE(send("set_dock_badge", {{"count", 0}}).ok_null());
  EXPECT_FALSE(flagged());

  ASSERT_TRUE(send("set_dock_badge_label", {{"label", "\u2022"}}).ok_null());
  EXPECT_TRUE(send("increment_dock_badge").ok_null());
  EXPECT_FALSE(flagged());
  // The label reset the counter to 0, so this increment counts from zero.
  EXPECT_EQ(shown(), 1);
}

TEST(ParseBadgeNumber, WholeSignedNumbersOnly) {
  // The whole int64 range is accepted, and one past INT64_MAX fails instead of wrapping around.
  EXPECT_EQ(parse_badge_number("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_badge_number("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_badge_number("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_badge_number(""), std::nullopt);
  EXPECT_EQ(parse_badge_number("+"), std::nullopt);
  EXPECT_EQ(parse_badge_number("++1"), std::nullopt);
  // The exponent form is refused even though it names a whole number.
  EXPECT_EQ(parse_badge_number("1e3"), std::nullopt);
}

TEST_F(Badge, LabelLengthIsCountedInCharacters) {
  ASSERT_TRUE(send("set_dock_badge", {{"count", 3}}).ok_null());
  std::string sixteen;
  // Sixteen of these characters take 32 bytes. They pass because the limit counts characters.
  for (int i = 0; i < 16; ++i) sixteen += "\u00e9";  // two bytes each
  EXPECT_TRUE(send("set_dock_badge_label", {{"label", sixteen}}).ok_null());
  EXPECT_EQ(shown(), std::nullopt);  // not a number: the flag
  EXPECT_TRUE(flagged());

  ASSERT_TRUE(send("set_dock_badge", {{"count", 3}}).ok_null());
  // Seventeen characters fail whether each takes two bytes or one.
  EXPECT_EQ(send("set_dock_badge_label", {{"label", sixteen + "\u00e9"}}).error(),
            "Badge label must be 16 characters or fewer");
  EXPECT_EQ(send("set_dock_badge_label", {{"label", std::string(17, 'a')}}).error(),
            "Badge label must be 16 characters or fewer");
  EXPECT_EQ(shown(), 3);        // the badge stays as it was
  EXPECT_EQ(badge_count(), 0);  // but the counter is reset
  // The failed label call reset the counter, so the increment counts up from zero to 1.
  EXPECT_TRUE(send("increment_dock_badge").ok_null());
  EXPECT_EQ(shown(), 1);
}

TEST_F(Badge, WithoutTheMainWindowTheCounterStillChanges) {
  window()->request_close();
  // The call fails, yet the counter is already set to 8, so the counter is updated before the main
  // window is looked up.
  EXPECT_EQ(send("set_dock_badge", {{"count", 8}}, "orlo-1").error(), "Main window not found");
  EXPECT_EQ(badge_count(), 8);
  EXPECT_EQ(send("increment_dock_badge", Json::object(), "orlo-1").error(),
            "Main window not found");
  // 8 plus one, although both calls failed.
  EXPECT_EQ(badge_count(), 9);
  EXPECT_EQ(send("set_dock_badge_label", {{"label", "x"}}, "orlo-1").error(),
            "Main window not found");
  // A label resets the counter even when no window can show it.
  EXPECT_EQ(badge_count(), 0);
  EXPECT_EQ(send("clear_dock_badge", Json::object(), "orlo-1").error(), "Main window not found");
}

TEST_F(Badge, ShellRefusalsAreReported) {
  // fail_with makes the fake main window refuse badge updates with this text, which is appended to
  // the reported error.
  window()->fail_with = "no taskbar";
  EXPECT_EQ(send("clear_dock_badge", Json::object(), "orlo-1").error(),
            "Failed to set badge count: no taskbar");
  EXPECT_EQ(send("increment_dock_badge", Json::object(), "orlo-1").error(),
            "Failed to set badge count: no taskbar");
  // clear set the counter to 0 and the increment raised it to 1 before the shell refused, so a
  // shell refusal does not undo the counter.
  EXPECT_EQ(badge_count(), 1);
}

TEST_F(Badge, ArgumentErrorsLeaveTheCounterAlone) {
  ASSERT_TRUE(send("set_dock_badge", {{"count", 4}}).ok_null());
  // Unlike the clearing values above, a count or label of the wrong JSON type is an error and
  // changes neither the counter nor the badge.
  EXPECT_FALSE(send("set_dock_badge", {{"count", "5"}}).error().empty());
  EXPECT_FALSE(send("set_dock_badge_label", {{"label", 5}}).error().empty());
  EXPECT_EQ(badge_count(), 4);
  EXPECT_EQ(shown(), 4);
}
