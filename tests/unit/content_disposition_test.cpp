// The Content-Disposition header: its type in any case, and the file name, "filename*" first.
#include "shell/content_disposition.hpp"

#include <gtest/gtest.h>

#include "util/download_temp_names.hpp"

using orlo::shell::is_attachment_disposition;
using orlo::shell::parse_content_disposition;

TEST(ContentDisposition, TypeAndFileName) {
  struct Case {
    const char* header;
    const char* type;
    std::optional<std::string> filename;
  };
  const Case cases[] = {
      {"attachment; filename=\"Q3 report.xlsx\"", "attachment", "Q3 report.xlsx"},
      {"Attachment; FILENAME=plain.txt", "attachment", "plain.txt"},
      {"inline", "inline", std::nullopt},
      // filename* wins, wherever it stands; UTF-8 and ISO-8859-1 are read, with a language.
      {"attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf; filename=\"rates.pdf\"", "attachment",
       "€ rates.pdf"},
      {"attachment; filename=\"rates.pdf\"; filename*=utf-8'en'%E2%82%AC%20rates.pdf", "attachment",
       "€ rates.pdf"},
      {"attachment; filename*=iso-8859-1''caf%E9.txt", "attachment", "café.txt"},
      // A filename* that cannot be read leaves filename.
      {"attachment; filename*=UTF-8''%FF%FE.txt; filename=\"ok.txt\"", "attachment", "ok.txt"},
      {"attachment; filename*=koi8-r''x.txt; filename=ok.txt", "attachment", "ok.txt"},
      {"attachment; filename*=UTF-8''bad%2.txt; filename=ok.txt", "attachment", "ok.txt"},
      // Quoted strings keep escaped quotes and semicolons; unquoted values may hold spaces.
      {"attachment; filename=\"a\\\"b;c.txt\"; size=3", "attachment", "a\"b;c.txt"},
      {"attachment; filename=Q3 report.xlsx ; size=3", "attachment", "Q3 report.xlsx"},
      // Raw bytes that are not UTF-8 are read as ISO-8859-1.
      {"attachment; filename=\"caf\xe9.txt\"", "attachment", "café.txt"},
      {"attachment; filename=\"\"", "attachment", std::nullopt},
      {"attachment; name=\"field\"; junk; =x", "attachment", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_content_disposition(c.header);
    ASSERT_TRUE(parsed) << c.header;
    EXPECT_EQ(parsed->type, c.type) << c.header;
    EXPECT_EQ(parsed->filename, c.filename) << c.header;
  }
  EXPECT_FALSE(parse_content_disposition(""));
  EXPECT_FALSE(parse_content_disposition("; filename=a.txt"));
}

TEST(ContentDisposition, AttachmentInAnyCaseOnly) {
  for (const char* header : {"attachment", "ATTACHMENT; filename=a.pdf", " AttachMent ;x=1"})
    EXPECT_TRUE(is_attachment_disposition(header)) << header;
  for (const char* header : {"inline; filename=a.pdf", "attachments", "form-data; name=attachment",
                             "", "filename=attachment"})
    EXPECT_FALSE(is_attachment_disposition(header)) << header;
}

TEST(DownloadTempNames, CarryTheirOwnerAndTheProgramsMarkAndNothingElseIsTakenForOne) {
  const orlo::DownloadOwner owner{4242, 987654};
  const std::string key = "machine-a";
  const std::string name = orlo::download_temp_name("report.pdf", owner, 7, key);
  EXPECT_TRUE(name.starts_with(".report.pdf.4242-987654-7-")) << name;
  EXPECT_TRUE(name.ends_with(".orlo-part")) << name;
  EXPECT_EQ(orlo::download_temp_owner(name, key), owner);
  EXPECT_EQ(orlo::download_temp_owner(name + ".wkdownload", key), owner);
  // Another machine's key, or any change to the name, fails the check.
  EXPECT_FALSE(orlo::download_temp_owner(name, "machine-b"));
  std::string altered = name;
  altered[1] = 'R';
  EXPECT_FALSE(orlo::download_temp_owner(altered, key));

  // A long name is shortened at a character boundary, so the result stays a file name.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "é";
  const std::string shortened = orlo::download_temp_name(long_name + ".bin", owner, 1, key);
  EXPECT_LE(shortened.size(), 255u);
  EXPECT_EQ(orlo::download_temp_owner(shortened, key), owner);

  // Names a user types, the old unmarked form among them, are no temporaries of the program.
  for (const char* other :
       {"report.pdf", "report.pdf.wkdownload", ".report.pdf.orlo-part", "report.1-2-3.orlo-part",
        ".report.1-2.orlo-part", ".report.1-2-x.orlo-part", ".report.-1-2-3.orlo-part",
        ".report.1-2-3.orlo-part.tmp", ".notes.1-1-1.orlo-part",
        ".notes.1-1-1-0123456789ab.orlo-part"})
    EXPECT_FALSE(orlo::download_temp_owner(other, key)) << other;
}
