// The application context: compiled configuration, assets, icons and tray image.
#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "lib/config.hpp"
#include "shell/brotli.hpp"
#include "util/embedded.hpp"

namespace {

// SHA-256 (FIPS 180-4), only to check the script hash the context carries.
std::array<uint8_t, 32> sha256(std::string_view data) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string m(data);
  const uint64_t bits = uint64_t{data.size()} * 8;
  // Padding trace for "abc": 3 bytes, then 0x80 at index 3, zeros up to 56 bytes, then the bit
  // length 24 as 8 big-endian bytes, which makes one 64-byte block.
  m += '\x80';
  while (m.size() % 64 != 56) m += '\0';
  for (int i = 7; i >= 0; --i) m += static_cast<char>(bits >> (i * 8));
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  // Each 64-byte block expands into 64 schedule words and then updates the running state in h.
  for (size_t off = 0; off < m.size(); off += 64) {
    uint32_t w[64];
    // The first 16 words are the block's bytes read big-endian; each byte is cast to uint8_t first
    // so a negative char does not sign-extend.
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(uint8_t(m[off + 4 * i])) << 24 | uint32_t(uint8_t(m[off + 4 * i + 1])) << 16 |
             uint32_t(uint8_t(m[off + 4 * i + 2])) << 8 | uint32_t(uint8_t(m[off + 4 * i + 3]));
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::array<uint8_t, 32> out;
  // The 32-byte digest writes each state word most significant byte first.
  for (int i = 0; i < 32; ++i) out[i] = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

// 32 bytes make 11 groups of three; the last group has only two bytes, so the result is 44
// characters ending in one "=".
std::string base64(const std::array<uint8_t, 32>& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t(bytes[i]) << 16 |
                 (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                 (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? abc[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? abc[n & 63] : '=';
  }
  return out;
}

TEST(AppContext, Sha256MatchesKnownDigest) {
  // Checks the local hash and encoding against a known answer before other tests rely on them.
  EXPECT_EQ(base64(sha256("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(AppContext, CompiledShellConfiguration) {
  // The compiled configuration must agree field by field with the embedded configuration text
  // checked below.
  auto context = orlo::generate_app_context(orlo::embedded_asset_table());
  ASSERT_TRUE(context.ok()) << context.error().text;
  const auto& config = context->config;
  EXPECT_EQ(config.product_name, "Halvek");
  EXPECT_EQ(config.main_binary_name, "orlo-halvek");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_FALSE(config.global_api);
  EXPECT_EQ(config.csp, std::nullopt);
  ASSERT_TRUE(config.tray_icon.has_value());
  EXPECT_EQ(config.tray_icon->id, "orlo-tray");
  EXPECT_EQ(config.tray_icon->icon_path, "png/corvan_512.png");
  EXPECT_EQ(config.frontend_dist, "../dist");
  EXPECT_EQ(config.bundle_icons, std::vector<std::string>{"png/halvek_256.ico"});
  EXPECT_EQ(context->package.name, "Halvek");
  EXPECT_EQ(context->package.version, "0.1.0");
  EXPECT_EQ(context->package.package_name, "orlo");
  EXPECT_NE(context->authority, nullptr);

  // The embedded shell configuration text agrees with the compiled one.
  auto text = orlo::parse_framework_config(orlo::embedded::shell_config_json());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(config.identifier, text->identifier);
  EXPECT_EQ(config.product_name, text->product_name);
  EXPECT_EQ(config.main_binary_name, text->main_binary_name);
  EXPECT_EQ(config.version, text->version);
  EXPECT_EQ(config.frontend_dist, text->frontend_dist);
  EXPECT_EQ(config.bundle_icons, text->bundle_icons);
}

TEST(AppContext, AssetTableHoldsTheCompressedScriptAndItsHash) {
  const auto table = orlo::embedded_asset_table();
  // The table holds exactly one file, stored brotli-compressed; decompressing it must succeed and
  // give more bytes than were stored.
  ASSERT_EQ(table.files.size(), 1u);
  ASSERT_EQ(table.files.count("/cli.js"), 1u);
  auto script = orlo::shell::brotli_decompress(table.files.at("/cli.js"));
  ASSERT_TRUE(script.ok()) << script.error().text;
  EXPECT_GT(script->size(), table.files.at("/cli.js").size());
  ASSERT_EQ(table.global_csp_hashes.size(), 1u);
  // 53 characters: the 8 of "'sha256-", the 44 of the base64 digest and the closing quote.
  EXPECT_EQ(table.global_csp_hashes[0].size(), 53u);
  // The stored hash must be the hash of the decompressed script, not of the compressed bytes.
  EXPECT_EQ(table.global_csp_hashes[0], "'sha256-" + base64(sha256(*script)) + "'");
  EXPECT_TRUE(table.page_csp_hashes.empty());
}

TEST(AppContext, IconsAndTrayImage) {
  auto context = orlo::generate_app_context({});
  ASSERT_TRUE(context.ok());
  ASSERT_TRUE(context->tray_image);
  EXPECT_EQ(context->tray_image->width, 512u);
  EXPECT_EQ(context->tray_image->height, 512u);
  // 512 × 512 pixels × 4 RGBA bytes = 1048576.
  EXPECT_EQ(context->tray_image->rgba.size(), 1048576u);
  ASSERT_TRUE(context->default_window_icon);
  EXPECT_EQ(context->default_window_icon->width, 256u);
  EXPECT_EQ(context->default_window_icon->rgba.size(), 256u * 256 * 4);

  const auto icons = orlo::window_icon_images();
  std::vector<uint32_t> sizes;
  for (const auto& icon : icons) {
    sizes.push_back(icon.width);
    EXPECT_EQ(icon.height, icon.width);
    EXPECT_EQ(icon.rgba.size(), size_t{icon.width} * icon.width * 4);
  }
  // Seven square icons, largest first. The first one is the default window icon.
  EXPECT_EQ(sizes, (std::vector<uint32_t>{256, 128, 64, 48, 32, 24, 16}));
  EXPECT_EQ(icons.front(), *context->default_window_icon);
  // Real art, not an empty canvas: the corner is transparent, the middle is not.
  const auto& icon = icons.front();
  EXPECT_EQ(icon.rgba[3], 0);
  // (128 × 256 + 128) × 4 + 3 is the alpha byte of the pixel at row 128, column 128 in a 256-wide
  // RGBA image; index 3 is the alpha of the top-left pixel.
  EXPECT_EQ(icon.rgba[(128 * 256 + 128) * 4 + 3], 255);
}

TEST(AppContext, BrotliRefusesDamagedData) {
  auto compressed = orlo::embedded::asset_file("cli");
  ASSERT_TRUE(compressed.has_value());
  // A truncated stream, a stream with a trailing byte and text that was never compressed must all
  // be reported as errors rather than decoded.
  EXPECT_FALSE(orlo::shell::brotli_decompress(compressed->substr(0, compressed->size() / 2)).ok());
  EXPECT_FALSE(orlo::shell::brotli_decompress(std::string(*compressed) + "x").ok());
  EXPECT_FALSE(orlo::shell::brotli_decompress("not brotli at all").ok());
}

}  // namespace
