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
