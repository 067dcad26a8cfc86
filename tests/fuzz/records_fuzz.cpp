// Fuzzes the record readers with the two configuration documents. Input: a document's JSON text.
// Checks that reading never crashes or hangs, and that a window read from it is written out
// and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)orlo::parse_framework_config(text);
  auto config = orlo::parse_orlo_config(text);
  if (!config) return 0;
  for (const auto& window : config->windows) {
    auto written = orlo::serialize_window_config(window);
    if (!written) continue;
    // The written form goes back into the document it came from.
    auto document = orlo::shell::Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.contains("windows")) std::abort();
    document["windows"] = orlo::shell::Json::array({*written});
    auto again = orlo::parse_orlo_config(orlo::write_json_text(document));
    if (!again || again->windows.size() != 1 || !(again->windows[0] == window)) std::abort();
  }
  return 0;
}
