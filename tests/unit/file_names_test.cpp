#include "util/file_names.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace orlo;

TEST(SanitizeDownloadFilename, KeepsTheLastUsablePiece) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/b\\c.txt", "c.txt"},
      {"dir/  ", "dir"},
      {"   ", "download"},
      {"", "download"},
      {"..", "download"},
      {".", "download"},
      {"a/..", "download"},  // the last usable piece is "..": no walking further back
      {"C:evil.txt", "download"},
      {" report.pdf ", "report.pdf"},
      {"\u3000報告.pdf\u00a0", "報告.pdf"},  // Unicode white space, not only ASCII
      {"x/\u2003/", "x"},
      {"inva<lid>?.txt", "inva<lid>?.txt"},  // nothing else is replaced
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(sanitize_download_filename(input), expected) << "input: " << input;
}

TEST(SanitizeDownloadFilename, ReplacesControlAndFormatCharacters) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      // Bidirectional controls: the name cannot show another extension than its own.
      {"invoice\u202Efdp.exe", "invoice_fdp.exe"},
      {"a\u202Ab\u202Bc\u202Cd\u202De", "a_b_c_d_e"},
      {"\u2066x\u2067y\u2068z\u2069.txt", "_x_y_z_.txt"},
      {"left\u200Eright\u200F.pdf", "left_right_.pdf"},
      // Other invisible format characters.
      {"zero\u200Bwidth\u00ADsoft\uFEFF.txt", "zero_width_soft_.txt"},
      {"tag\U000E0041.txt", "tag_.txt"},
      // Controls: a NUL from a "%00" in the server's name, a line break, DEL and C1.
      {"report\0.pdf"s, "report_.pdf"},
      {"two\nlines\x7f\u0085.txt", "two_lines__.txt"},
      // Visible text of every script stays.
      {"报告 ملف Ω.pdf", "报告 ملف Ω.pdf"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(sanitize_download_filename(input), expected) << "input: " << input;
}

TEST(SanitizeDownloadFilename, ShortensLongNamesKeepingTheExtension) {
  const std::string long_stem(364, 'n');
  const std::string shortened = sanitize_download_filename(long_stem + ".pdf");
  EXPECT_EQ(shortened, std::string(kMaxDownloadNameBytes - 4, 'n') + ".pdf");

  // Cut at a character boundary: never half of a three-byte character.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "報";
  const std::string cut = sanitize_download_filename(wide + ".zip");
  EXPECT_LE(cut.size(), kMaxDownloadNameBytes);
  EXPECT_EQ(cut, wide.substr(0, (kMaxDownloadNameBytes - 4) / 3 * 3) + ".zip");

  // An "extension" as long as the name is no extension: the name is simply cut.
  const std::string no_extension = "a." + std::string(300, 'x');
  EXPECT_EQ(sanitize_download_filename(no_extension),
            no_extension.substr(0, kMaxDownloadNameBytes));
  // A name within the limit is left alone.
  const std::string fits(kMaxDownloadNameBytes, 'f');
  EXPECT_EQ(sanitize_download_filename(fits), fits);
}

namespace {
// Free names against a set of existing paths.
std::string free_name(const std::string& path, const std::set<std::string>& existing,
                      PathStyle style = PathStyle::Posix) {
  return next_free_download_path(path, style,
                                 [&](const std::string& p) { return existing.count(p) > 0; });
}
}  // namespace

TEST(NextFreeDownloadPath, CountsUpBesideExistingFiles) {
  const std::string d = "/dl/";
  const std::pair<std::string, std::string> first_taken[] = {
      {"report.pdf", "report-1.pdf"},
      {"a-007.txt", "a-8.txt"},
      {"a-+3.txt", "a-4.txt"},
      {"a-.txt", "a--1.txt"},
      {"2024-01-05.pdf", "2024-01-6.pdf"},
      {"archive.tar.gz", "archive.tar-1.gz"},
      {".env", ".env-1"},
      {"a.", "a-1."},
      {"x-99999999999", "x-99999999999-1"},
      {"plain", "plain-1"},
      {"x-++3.bin", "x-++3-1.bin"},
      {"x-4294967294.bin", "x-4294967295.bin"},
  };
  for (const auto& [name, expected] : first_taken)
    EXPECT_EQ(free_name(d + name, {d + name}), d + expected) << name;

  EXPECT_EQ(free_name(d + "report.pdf", {d + "report.pdf", d + "report-1.pdf"}),
            d + "report-2.pdf");
  EXPECT_EQ(free_name(d + "report.pdf", {}), d + "report.pdf");
  EXPECT_EQ(free_name("report.pdf", {"report.pdf"}), "report-1.pdf");  // no parent
}

TEST(NextFreeDownloadPath, StopsAtTheLargestNumber) {
  EXPECT_EQ(free_name("/dl/x-4294967295.bin", {"/dl/x-4294967295.bin"}), "/dl/x-4294967295.bin");
  // The path it was given comes back, not the last candidate.
  EXPECT_EQ(free_name("/dl/x-4294967294.bin", {"/dl/x-4294967294.bin", "/dl/x-4294967295.bin"}),
            "/dl/x-4294967294.bin");
}

TEST(NextFreeDownloadPath, WindowsStyleSplitsAtBothSeparators) {
  EXPECT_EQ(free_name("C:\\dl\\a.txt", {"C:\\dl\\a.txt"}, PathStyle::Windows), "C:\\dl\\a-1.txt");
  EXPECT_EQ(free_name("C:/dl/a.txt", {"C:/dl/a.txt"}, PathStyle::Windows), "C:/dl/a-1.txt");
}
