/*
 * Tests that parse_window_features turns a window-features string into an optional size, an
 * optional position and a pop-up flag, and that clamp_to_area keeps those requests inside a screen
 * area. Each case runs its text through the parser, and through the clamp in the second test, and
 * then checks every field. The text is added to each failure message so that a failing case can be
 * named.
 */
#include "shell/window_features.hpp"

#include <gtest/gtest.h>

namespace orlo::shell {
namespace {

// One expected parse. A nullopt means the string set no such value. A side that is not given reads
// as 0, so "width=500" gives Size{500, 0}.
struct FeaturesCase {
  const char* text;
  std::optional<Size> size;
  std::optional<Position> position;
  bool popup = false;
};

// Keys are case-insensitive, and spaces and "px" are accepted. Negative sizes become 0, and the
// last repeated key wins. "popup" alone or set to yes, true or 1 sets the flag, while "popups"
// does not.
TEST(WindowFeatures, ReadsSizeAndPositionAsBrowsersDo) {
  const FeaturesCase cases[] = {
      {"", std::nullopt, std::nullopt},
      {"noopener", std::nullopt, std::nullopt},
      {"width=480,height=360", Size{480, 360}, std::nullopt},
      {"  WIDTH = 480 , Height=360px ", Size{480, 360}, std::nullopt},
      {"innerWidth=300 innerHeight=200", Size{300, 200}, std::nullopt},
      {"width=500", Size{500, 0}, std::nullopt},
      {"width=0,height=abc", std::nullopt, std::nullopt},
      {"width=-5,height=90", Size{0, 90}, std::nullopt},
      {"left=10,top=-20,width=1200,height=800", Size{1200, 800}, Position{10, -20}},
      {"screenX=7", std::nullopt, Position{7, 0}},
      {"popup,width", std::nullopt, std::nullopt, true},
      {"popup", std::nullopt, std::nullopt, true},
      {"noopener,POPUP=Yes", std::nullopt, std::nullopt, true},
      {"popup=true", std::nullopt, std::nullopt, true},
      {"popup=1", std::nullopt, std::nullopt, true},
      {"popup=0", std::nullopt, std::nullopt, false},
      {"popup=no", std::nullopt, std::nullopt, false},
      {"popup=false", std::nullopt, std::nullopt, false},
      {"popups", std::nullopt, std::nullopt, false},
      {"width=640,width=320,height=240", Size{320, 240}, std::nullopt},
  };
  for (const auto& c : cases) {
    const PopupFeatures features = parse_window_features(c.text);
    EXPECT_EQ(features.size, c.size) << c.text;
    EXPECT_EQ(features.position, c.position) << c.text;
    EXPECT_EQ(features.popup, c.popup) << c.text;
  }
}

struct ClampCase {
  const char* text;
  std::optional<Size> size;
  std::optional<Position> position;
};

TEST(WindowFeatures, RequestsAreKeptInsideTheMonitor) {
  // The area spans x from 100 to 1380 and y from 50 to 850.
  const ScreenArea area{Position{100, 50}, Size{1280, 800}};
  // "left=5000,top=-7" gives Position{1280, 50}. x is capped at 1380 - 100 so that a 100-wide
  // pop-up fits, and y is raised to the top edge.
  const ClampCase cases[] = {
      {"width=480,height=360,left=200,top=100", Size{480, 360}, Position{200, 100}},
      {"width=50,height=20", Size{100, 100}, std::nullopt},  // the smallest pop-up
      {"width=99999999999999999999,height=5000", Size{1280, 800}, std::nullopt},
      {"width=500", Size{500, 0}, std::nullopt},  // the missing side stays the window's own
      {"left=-99999999999999999999,top=99999999999999999999,width=400,height=300", Size{400, 300},
       Position{100, 550}},
      {"left=5000,top=-7", std::nullopt, Position{1280, 50}},  // room for the smallest pop-up
      {"width=2000,height=2000,left=300,top=300", Size{1280, 800}, Position{100, 50}},
  };
  for (const auto& c : cases) {
    const PopupFeatures features = clamp_to_area(parse_window_features(c.text), area);
    EXPECT_EQ(features.size, c.size) << c.text;
    EXPECT_EQ(features.position, c.position) << c.text;
  }
}

}  // namespace
}  // namespace orlo::shell
