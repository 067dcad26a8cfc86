// Brotli decompression of embedded data: the program's documents and the local asset table.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo::shell {

// The decompressed bytes, or an error when the data is not one complete Brotli stream.
Result<std::string> brotli_decompress(std::string_view compressed);

}  // namespace orlo::shell
