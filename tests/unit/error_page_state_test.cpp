#include "shell/error_page_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlo::shell {
namespace {

constexpr const char* kAddress = "https://app.example/inbox";

// Plays events on a fresh state and notes each one that loads the address: "key" is a reload key
// on the error page, "commit" a main-frame commit.
std::vector<std::string> loads_after(const std::vector<std::string>& events) {
  ErrorPageState state;
  state.requested(kAddress);
  std::vector<std::string> loads;
  for (const std::string& event : events) {
    const bool load = event == "key" ? state.load_asked() : state.committed();
    if (load) loads.push_back(event);
  }
  return loads;
}

TEST(ErrorPageState, AReloadKeyLoadsTheAddressOnceTheErrorPageIsOnShow) {
  struct Case {
    const char* what;
    std::vector<std::string> events;
    std::vector<std::string> loads;
  };
  const std::vector<Case> cases = {
      {"a key on the page on show loads at once", {"commit", "key"}, {"key"}},
      {"a key before the page is on show waits for its commit", {"key", "commit"}, {"commit"}},
      {"the load it started replaces the page", {"key", "commit", "commit", "key"}, {"commit"}},
      {"a second key before the commit loads at once", {"key", "key", "commit"}, {"key"}},
      {"no key, no load", {"commit"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(loads_after(c.events), c.loads) << c.what;
}

TEST(ErrorPageState, APageThatReplacesItEndsItAndANewRequestStartsAfresh) {
  ErrorPageState state;
  EXPECT_FALSE(state.load_asked()) << "no error page";

  state.requested(kAddress);
  EXPECT_TRUE(state.loading());
  EXPECT_FALSE(state.load_asked());
  // The renderer stops again before the page is drawn: the new request drops the waiting key.
  state.requested(kAddress);
  EXPECT_FALSE(state.committed());
  ASSERT_EQ(state.address(), kAddress);
  EXPECT_FALSE(state.loading());

  EXPECT_FALSE(state.committed()) << "another page replaces the error page";
  EXPECT_FALSE(state.address());
  EXPECT_FALSE(state.load_asked());
}

}  // namespace
}  // namespace orlo::shell
