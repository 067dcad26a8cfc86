// Brotli decompression of embedded data.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo {

// The decompressed bytes, or an error when the data is not one complete Brotli stream.
shell::Result<std::string> brotli_decompress(std::string_view compressed);

}  // namespace orlo
