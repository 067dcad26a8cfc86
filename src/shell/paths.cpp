#include "shell/paths.hpp"

namespace orlo::shell {
// Placeholders; the known-folder code replaces them.
Result<std::string> roaming_app_data_dir() { return Error("not implemented"); }
Result<std::string> local_app_data_dir() { return Error("not implemented"); }
Result<std::string> downloads_dir() { return Error("not implemented"); }
Result<std::string> home_dir() { return Error("not implemented"); }
Result<std::string> app_data_dir(const App&) { return Error("not implemented"); }
Result<std::string> app_local_data_dir(const App&) { return Error("not implemented"); }
Result<std::string> current_exe_path() { return Error("not implemented"); }
Status write_file_atomically(const std::string&, std::string_view) { return Error("not implemented"); }
Result<std::string> read_text_file(const std::string&) { return Error("not implemented"); }
}  // namespace orlo::shell
