// Label globs of capabilities: "*" stands for any run of characters, "?" for one character,
// everything else for itself.
#pragma once

#include <string_view>

namespace orlo::shell {

bool label_glob_matches(std::string_view glob, std::string_view label);

}  // namespace orlo::shell
