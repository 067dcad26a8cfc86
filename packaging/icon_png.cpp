// Build tool: turns one of the program's embedded window icons (square, raw RGBA,
// Brotli-compressed, see scripts/make_assets.sh) into the PNG file that the desktop's icon theme
// installs.
//   icon_png <icon_N.rgba.br> <N> <output.png>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/brotli.hpp"
#include "shell/paths.hpp"

namespace {

void put_u32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// One chunk: length, type, data and the CRC of type and data.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out,
          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

orlo::shell::Result<std::string> encode_png(const std::string& rgba, uint32_t size) {
  // Each row starts with filter type 0 (the row as it is).
  const size_t row = size_t{size} * 4;
  std::string rows;
  rows.reserve((row + 1) * size);
  for (uint32_t y = 0; y < size; ++y) {
    rows += '\0';
    rows.append(rgba, y * row, row);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return orlo::shell::Error("cannot compress the image rows");
  packed.resize(packed_size);

  std::string header;
  put_u32(header, size);
  put_u32(header, size);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

orlo::shell::Status run(const std::string& input, const std::string& size_text,
                        const std::string& output) {
  char* end = nullptr;
  const unsigned long size = std::strtoul(size_text.c_str(), &end, 10);
  if (*end != '\0' || size == 0 || size > 4096)
    return orlo::shell::Error("not an icon size: " + size_text);
  std::ifstream in(input, std::ios::binary);
  std::string compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return orlo::shell::Error("cannot read " + input);
  auto rgba = TRY(orlo::shell::brotli_decompress(compressed));
  if (rgba.size() != size * size * 4)
    return orlo::shell::Error(input + " is not a " + size_text + "x" + size_text + " RGBA image");
  auto png = TRY(encode_png(rgba, static_cast<uint32_t>(size)));
  // Build tools other than Ninja leave the output's folder to the command.
  return orlo::shell::write_file_atomically(output, png, {.create_parents = true});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: icon_png <icon.rgba.br> <size> <output.png>\n");
    return 2;
  }
  if (auto status = run(argv[1], argv[2], argv[3]); !status) {
    std::fprintf(stderr, "icon_png: %s\n", status.error().text.c_str());
    return 1;
  }
  return 0;
}
