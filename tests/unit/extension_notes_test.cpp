#include <gtest/gtest.h>

#include "extension_test_support.hpp"
#include "extensions/settings_notes.hpp"

using namespace orlo;
using namespace orlo::testing;
namespace fs = std::filesystem;

class Notes : public ExtensionTest {
 protected:
  fs::path ids_file() const { return notes_dir / "ext.ids"; }
  SettingsNotes notes{notes_dir.string()};
};

TEST_F(Notes, SeenIdsKeepTheLast64OldestFirst) {
  std::string expected;
  for (int i = 0; i < 65; ++i) {
    notes.note_seen_id("ext", "id" + std::to_string(i));
    if (i > 0) expected += "id" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(read_text(ids_file()), expected);
  EXPECT_EQ(notes.read_lines("ext", "ids").size(), 64u);
  EXPECT_FALSE(fs::exists(notes_dir / "ext.ids.partial"));
}

TEST_F(Notes, AppliedIdsHaveNoCap) {
  for (int i = 0; i < 70; ++i) notes.note_applied("ext", std::to_string(i));
  EXPECT_EQ(notes.read_lines("ext", "applied").size(), 70u);
}

TEST_F(Notes, KnownOrEmptyValuesWriteNothing) {
  // Hand-written "\r\n" ends and a blank line: read as plain values, left untouched.
  const std::string by_hand = "a\r\n\r\nb";
  write_text(ids_file(), by_hand);
  EXPECT_EQ(notes.read_lines("ext", "ids"), (std::vector<std::string>{"a", "", "b"}));
  notes.note_seen_id("ext", "a");
  notes.note_seen_id("ext", "");
  EXPECT_EQ(read_text(ids_file()), by_hand);

  notes.note_seen_id("ext", "c");
  EXPECT_EQ(read_text(ids_file()), "a\n\nb\nc\n");
  notes.note_applied("other", "");
  EXPECT_FALSE(fs::exists(notes_dir / "other.applied"));
}

TEST_F(Notes, LineSplitting) {
  EXPECT_TRUE(split_note_lines("").empty());
  EXPECT_EQ(split_note_lines("\n"), (std::vector<std::string>{""}));
  EXPECT_EQ(split_note_lines("x\r"), (std::vector<std::string>{"x\r"}));
  EXPECT_EQ(split_note_lines("x\r\r\ny"), (std::vector<std::string>{"x\r", "y"}));
}

TEST_F(Notes, WithoutANotesFolderNothingIsReadOrWritten) {
  SettingsNotes none(std::nullopt);
  EXPECT_FALSE(none.path("ext", "ids"));
  none.note_seen_id("ext", "a");
  none.note_applied("ext", "a");
  EXPECT_TRUE(none.read_lines("ext", "ids").empty());
  EXPECT_FALSE(fs::exists(notes_dir));
}

TEST_F(Notes, AFailedRenameKeepsTheTargetAndRemovesThePartialFile) {
  const auto target = notes_dir / "ext.json";
  fs::create_directories(target / "in-the-way");
  auto failed = write_file_atomically(target.string(), "{\"id\":\"1\"}");
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(fs::is_directory(target / "in-the-way"));
  EXPECT_FALSE(fs::exists(notes_dir / "ext.json.partial"));

  fs::remove_all(target);
  ASSERT_TRUE(write_file_atomically(target.string(), "{\"id\":\"2\"}").ok());
  EXPECT_EQ(read_text(target), "{\"id\":\"2\"}");
  EXPECT_FALSE(fs::exists(notes_dir / "ext.json.partial"));
}

TEST_F(Notes, AFailedNoteIsLoggedAndKeepsTheOldFile) {
  write_text(ids_file(), "old\n");
  fs::create_directories(notes_dir / "ext.ids.partial" / "in-the-way");
  LogCapture log;
  notes.note_seen_id("ext", "new");
  EXPECT_NE(log.take().find("[Orlo] Could not note the settings of the extension ext: "),
            std::string::npos);
  EXPECT_EQ(read_text(ids_file()), "old\n");
}

TEST_F(Notes, WithAWriterNotesAreWrittenOffTheCallerAndReadBackMeanwhile) {
  auto fake = shell::fake::make_fake_app(app_context());
  SettingsNotes written_later(notes_dir.string(),
                              shell::OrderedFileWriter::create(
                                  *fake.app, [](const std::string& path, std::string_view bytes) {
                                    return write_file_atomically(path, bytes);
                                  }));
  written_later.note_seen_id("ext", "a");
  written_later.note_seen_id("ext", "b");
  written_later.note_seen_id("ext", "a");
  EXPECT_FALSE(fs::exists(ids_file()));
  EXPECT_EQ(written_later.read_lines("ext", "ids"), (std::vector<std::string>{"a", "b"}));
  fake.backend->drain();
  EXPECT_EQ(read_text(ids_file()), "a\nb\n");
  EXPECT_EQ(written_later.read_lines("ext", "ids"), (std::vector<std::string>{"a", "b"}));
}
