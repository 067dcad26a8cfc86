/*
 * Decompresses one complete Brotli stream held in memory with the streaming decoder. Output is
 * drained in 64 KiB rounds into a growing string until the decoder reports success, truncation or
 * corruption.
 */
#include "shell/brotli.hpp"

#include <brotli/decode.h>

#include <memory>

namespace orlo::shell {

Result<std::string> brotli_decompress(std::string_view compressed) {
  // The deleter frees the decoder state on every return path, including the error returns inside
  // the loop.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return Error("cannot create a Brotli decoder");
  std::string out;
  size_t available_in = compressed.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  uint8_t buffer[65536];
  for (;;) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Whatever this round produced is appended before the result is examined, so output written
    // alongside SUCCESS or NEEDS_MORE_OUTPUT is kept.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes left over after a complete stream make the input invalid rather than being
        // ignored.
        if (available_in != 0)
          return Error("data follows the Brotli stream", ErrorKind::InvalidData);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input was handed over at once, so a request for more means the stream was cut short.
        return Error("truncated Brotli stream", ErrorKind::InvalidData);
      case BROTLI_DECODER_RESULT_ERROR:
        return Error(std::string("corrupt Brotli stream: ") +
                         BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())),
                     ErrorKind::InvalidData);
    }
  }
}

}  // namespace orlo::shell
