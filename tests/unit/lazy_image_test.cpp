/*
 * Tests that LazyImage runs its decoder at most once, on first access, and that copies share that
 * one result even when threads read them at once. A decoding that yields nothing, a
 * default-constructed instance and a reset one all test false, and get() then gives nullptr.
 */
#include "shell/lazy_image.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using orlo::shell::Image;
using orlo::shell::LazyImage;

TEST(LazyImage, DecodesOnceOnFirstUseAndCopiesShareTheDecoding) {
  std::atomic<int> decoded{0};
  // The counter is atomic because up to eight threads may reach the decoder at the same moment.
  LazyImage image([&decoded]() -> std::optional<Image> {
    ++decoded;
    return Image{2, 1, std::vector<uint8_t>(8, 7)};
  });
  LazyImage copy = image;
  EXPECT_EQ(decoded, 0);  // nothing is decoded before someone asks

  std::vector<std::thread> askers;
  for (int i = 0; i < 8; ++i)
    askers.emplace_back([&, i] { EXPECT_EQ((i % 2 ? image : copy)->width, 2u); });
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(decoded, 1);
  EXPECT_EQ(image.get(), copy.get());
}

TEST(LazyImage, NoImageAndAFailedDecodingAreBothAbsent) {
  int attempts = 0;
  const LazyImage broken([&attempts]() -> std::optional<Image> {
    ++attempts;
    return std::nullopt;
  });
  EXPECT_FALSE(broken);
  EXPECT_EQ(broken.get(), nullptr);
  // Both the bool test and get() have asked by now, yet the decoder ran once, so the failed result
  // is kept.
  EXPECT_EQ(attempts, 1);  // a failure is not retried on every window

  EXPECT_FALSE(LazyImage());
  LazyImage given(Image{1, 1, {1, 2, 3, 4}});
  ASSERT_TRUE(given);
  EXPECT_EQ(given->rgba.size(), 4u);
  given.reset();
  EXPECT_FALSE(given);
}

}  // namespace
