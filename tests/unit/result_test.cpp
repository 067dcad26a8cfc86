// TRY: the value of an ok result, or the error returned at once from the enclosing function.
#include "shell/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orlo::shell;

namespace {

Result<int> number(bool ok) {
  if (!ok) return Error("no number", ErrorKind::NotFound);
  return 20;
}
Status check(bool ok) { return ok ? Status() : Status(Error("check failed")); }
Result<std::unique_ptr<int>> boxed(int value) { return std::make_unique<int>(value); }

// Records how far it got, so that a step after a failed one shows up.
Result<int> sum(bool first, bool checked, bool second, std::vector<std::string>& steps) {
  const int a = TRY(number(first));
  steps.push_back("first");
  TRY(check(checked));
  steps.push_back("checked");
  const int b = TRY(number(second));
  steps.push_back("second");
  return a + b + *TRY(boxed(2));  // a move-only value is taken, not copied
}

}  // namespace

TEST(Try, PassesTheValueOnOrReturnsTheFirstErrorAtOnce) {
  struct Case {
    bool first, checked, second;
    std::string outcome;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {true, true, true, "42", {"first", "checked", "second"}},
      {false, true, true, "no number", {}},
      {true, false, true, "check failed", {"first"}},
      {true, true, false, "no number", {"first", "checked"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps;
    auto result = sum(c.first, c.checked, c.second, steps);
    EXPECT_EQ(result ? std::to_string(*result) : result.error().text, c.outcome);
    EXPECT_EQ(steps, c.steps) << c.outcome;
  }
  std::vector<std::string> steps;
  EXPECT_EQ(sum(false, true, true, steps).error().kind, ErrorKind::NotFound);
}
