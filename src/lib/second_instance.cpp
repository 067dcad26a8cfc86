#include "lib/second_instance.hpp"

namespace orlo {
// Placeholder; the second-start callback replaces it.
void on_second_instance(const MainWindowShown&, bool, shell::App&, const std::vector<std::string>&,
                        const std::string&) {}
}  // namespace orlo
