#include "lib/config.hpp"

namespace orlo {
// Placeholder; the record readers replace it.
shell::Result<OrloConfig> parse_orlo_config(std::string_view) { return shell::Error("not implemented"); }
shell::Result<ShellConfig> parse_framework_config(std::string_view) {
  return shell::Error("not implemented");
}
bool restores_last_url(const WindowConfig& w) {
  return w.restore_last_url && w.url_type == "web" && !w.incognito;
}
shell::Result<shell::Json> serialize_window_config(const WindowConfig&) {
  return shell::Error("not implemented");
}
std::string write_json_text(const shell::Json& value) { return value.dump(); }
}  // namespace orlo
