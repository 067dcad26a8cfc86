// Libraries opened while the program runs: each failure names what is missing, and a loaded
// table of functions really calls into its library.
#include "shell/dynamic_library.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "shell/curl_library.hpp"

using orlo::shell::CurlLibrary;
using orlo::shell::DynamicLibrary;
using orlo::shell::ErrorKind;
using orlo::shell::Status;

namespace {

constexpr const char* kMissingLibrary = "liborlo-not-installed.so.3";

Status open_and_bind(const char* soname, const char* function) {
  auto library = DynamicLibrary::open(soname);
  if (!library) return library.error();
  void (*slot)() = nullptr;
  return library->bind(slot, function);
}

Status load_curl(const char* soname) {
  auto curl = orlo::shell::load_curl_library(soname);
  if (!curl) return curl.error();
  return orlo::shell::ok();
}

}  // namespace

TEST(DynamicLibrary, FailuresNameWhatIsMissing) {
  struct Case {
    const char* what;
    std::function<Status()> attempt;
    const char* named;
  };
  const Case cases[] = {
      {"a library that is not installed", [] { return open_and_bind(kMissingLibrary, "f"); },
       kMissingLibrary},
      {"a function the library lacks",
       [] { return open_and_bind("libc.so.6", "orlo_no_such_function"); }, "orlo_no_such_function"},
      {"a table whose library is not installed", [] { return load_curl(kMissingLibrary); },
       kMissingLibrary},
      // Another library under the expected name: the table's first function is missing.
      {"a table from the wrong library", [] { return load_curl("libc.so.6"); }, "curl_global_init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Status status = c.attempt();
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().text.find(c.named), std::string::npos) << status.error().text;
    EXPECT_EQ(status.error().kind, ErrorKind::NotFound);
  }
}

TEST(DynamicLibrary, BoundFunctionCallsIntoTheLibrary) {
  auto library = DynamicLibrary::open("libc.so.6");
  ASSERT_TRUE(library) << library.error().text;
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(library->bind(length, "strlen"));
  EXPECT_EQ(length("seven!!"), 7u);
}

// Every function of the table is found under its name, and the process loads the library once.
TEST(DynamicLibrary, CurlTableLoadsOnce) {
  const auto& first = orlo::shell::curl_library();
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(&first, &orlo::shell::curl_library());
  const CurlLibrary& curl = *first;
  EXPECT_STREQ(curl.easy_strerror(CURLE_OK), "No error");
  CURL* easy = curl.easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
  curl.easy_cleanup(easy);
}
