// Folders the user names as "~", "~/rest" or an absolute path.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "util/path_style.hpp"

namespace orlo {

// "~" or "~/rest" under the home folder, otherwise the text itself, which must be an absolute
// path; the disk is not touched. `what` names the folder in the error texts ("Download
// directory").
shell::Result<std::string> home_relative_path(
    std::string_view text, std::string_view what, PathStyle style,
    const std::function<shell::Result<std::string>()>& home);

}  // namespace orlo
