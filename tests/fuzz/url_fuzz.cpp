// Fuzzes the URL parser: no crash, and a parsed URL's serialisation parses back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/url/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The bases are parsed once and dereferenced below, so both must parse.
  static const auto base = orlo::shell::Url::parse("https://user:pw@example.com:8080/a/b?q#f");
  static const auto file_base = orlo::shell::Url::parse("file:///C:/dir/file");
  // Each input is parsed three times: with no base, then against an https base and a file base.
  for (const orlo::shell::Url* b :
       {static_cast<const orlo::shell::Url*>(nullptr), &*base, &*file_base}) {
    auto url = orlo::shell::Url::parse(input, b);
    if (!url) continue;
    // The serialisation must parse again without a base and give back the same href.
    auto again = orlo::shell::Url::parse(url->href());
    if (!again || again->href() != url->href()) std::abort();
    (void)url->origin();
    (void)url->hostname();
    (void)url->without_credentials().href();
    (void)url->without_fragment().href();
  }
  return 0;
}
