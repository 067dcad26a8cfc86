/*
 * Checks how built_extensions_dir turns the build's folder text into an extensions folder, asking
 * a passed-in function for the home folder, and when it writes a line to standard error.
 */
#include "lib/extensions_dir.hpp"

#include <gtest/gtest.h>

using namespace orlo;

namespace {

// These replace the home folder lookup: one finds the folder and one fails with a message.
shell::Result<std::string> home() { return std::string("/home/me"); }
shell::Result<std::string> no_home() { return shell::Error("the home folder is not known"); }

}  // namespace

TEST(BuiltExtensionsDir, ResolvesTheBuildsText) {
  // Empty text gives no folder silently; "~" alone or before a slash is the home folder; relative
  // text and "~//etc" give no folder and a log line.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"~/extensions", "/home/me/extensions"},
      {"~", "/home/me"},
      {"/opt/site/extensions", "/opt/site/extensions"},
      {"extensions", std::nullopt},
      {"~//etc", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(built_extensions_dir(text, home), expected) << text;
    const std::string log = testing::internal::GetCapturedStderr();
    // Only a text that names no usable folder is reported.
    EXPECT_EQ(log.empty(), expected.has_value() || text.empty()) << text << ": " << log;
  }
}

TEST(BuiltExtensionsDir, WithoutAHomeFolderRunsWithoutExtensions) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(built_extensions_dir("~/extensions", no_home), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Orlo] Running without extensions: the home folder is not known\n");
  // An absolute folder does not need the home folder.
  EXPECT_EQ(built_extensions_dir("/srv/extensions", no_home), "/srv/extensions");
}
