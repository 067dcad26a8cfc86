// The layer's JSON value type. Object members keep ascending byte order of their keys,
// which is the order records are written in.
#pragma once

#include <nlohmann/json.hpp>

namespace orlo::shell {
using Json = nlohmann::json;
}  // namespace orlo::shell
