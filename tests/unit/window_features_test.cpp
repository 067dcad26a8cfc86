#include "shell/window_features.hpp"

#include <gtest/gtest.h>

namespace orlo::shell {
namespace {

struct FeaturesCase {
  const char* text;
  std::optional<Size> size;
  std::optional<Position> position;
};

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
      {"popup,width", std::nullopt, std::nullopt},
      {"width=640,width=320,height=240", Size{320, 240}, std::nullopt},
  };
  for (const auto& c : cases) {
    const PopupFeatures features = parse_window_features(c.text);
    EXPECT_EQ(features.size, c.size) << c.text;
    EXPECT_EQ(features.position, c.position) << c.text;
  }
}

}  // namespace
}  // namespace orlo::shell
