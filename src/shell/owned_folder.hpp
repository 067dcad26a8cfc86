// Folders and files that hold code the program runs: they must be the user's alone, or another
// local user could put code of their own in their place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell {

// Opens, or creates 0700, each of `names` in turn below `base` and answers the last one's path.
// Refuses a base that another user (other than root) owns or that others can write without the
// sticky bit, and any folder on the way that is a link, belongs to another user or that others
// can write.
Result<std::string> owned_folder(const std::string& base, const std::vector<std::string>& names);

// The contents of a regular file of the user's that no one else can write; a link, another
// user's file or one open to others' writes is refused. Read from the checked file itself.
Result<std::string> read_owned_file(const std::string& path);

}  // namespace orlo::shell
