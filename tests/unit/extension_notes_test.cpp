/*
 * Tests the note files kept per extension in the notes folder. "<folder>.ids" holds the last 64
 * ids seen, oldest first; "<folder>.applied" has no cap. Writes go through a ".partial" file that
 * is then renamed over the target. Reading splits on "\n" and drops one "\r" just before it.
 * Without a notes folder, both reading and writing do nothing.
 */
#include <gtest/gtest.h>

#include "extension_test_support.hpp"
#include "extensions/settings_notes.hpp"

using namespace orlo;
using namespace orlo::testing;
namespace fs = std::filesystem;

class SettingsNotes : public ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    // use_notes_dir sets the notes folder. Without this step the notes functions have nowhere to
    // read or write.
    use_notes_dir();
  }
  fs::path ids_file() const { return notes_dir / "ext.ids"; }
};

TEST_F(SettingsNotes, SeenIdsKeepTheLast64OldestFirst) {
  std::string expected;
  // After 65 ids, the oldest, "id0", has been dropped, leaving id1 through id64.
  for (int i = 0; i < 65; ++i) {
    note_seen_id("ext", "id" + std::to_string(i));
    if (i > 0) expected += "id" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(read_text(ids_file()), expected);
  EXPECT_EQ(read_note_lines("ext", "ids").size(), 64u);
  // No ".partial" file is left behind after the rename.
  EXPECT_FALSE(fs::exists(notes_dir / "ext.ids.partial"));
}

TEST_F(SettingsNotes, AppliedIdsHaveNoCap) {
  for (int i = 0; i < 70; ++i) note_applied("ext", std::to_string(i));
  EXPECT_EQ(read_note_lines("ext", "applied").size(), 70u);
}

TEST_F(SettingsNotes, KnownOrEmptyValuesWriteNothing) {
  // Hand-written "\r\n" ends and a blank line: read as plain values, left untouched.
  const std::string by_hand = "a\r\n\r\nb";
  write_text(ids_file(), by_hand);
  EXPECT_EQ(read_note_lines("ext", "ids"), (std::vector<std::string>{"a", "", "b"}));
  // An id that is already present, or an empty one, leaves the file byte for byte as it was,
  // "\r\n" ends included.
  note_seen_id("ext", "a");
  note_seen_id("ext", "");
  EXPECT_EQ(read_text(ids_file()), by_hand);

  note_seen_id("ext", "c");
  // A new id rewrites the whole file with "\n" ends.
  EXPECT_EQ(read_text(ids_file()), "a\n\nb\nc\n");
  note_applied("other", "");
  EXPECT_FALSE(fs::exists(notes_dir / "other.applied"));
}

TEST_F(SettingsNotes, LineSplitting) {
  EXPECT_TRUE(split_note_lines("").empty());
  EXPECT_EQ(split_note_lines("\n"), (std::vector<std::string>{""}));
  // Only a "\r" directly before "\n" is dropped. A lone "\r", and the first of "\r\r\n", stay in
  // the value.
  EXPECT_EQ(split_note_lines("x\r"), (std::vector<std::string>{"x\r"}));
  EXPECT_EQ(split_note_lines("x\r\r\ny"), (std::vector<std::string>{"x\r", "y"}));
}

TEST_F(SettingsNotes, WithoutANotesFolderNothingIsReadOrWritten) {
  // reset_extension_state_for_tests clears the notes folder that SetUp set.
  reset_extension_state_for_tests();
  EXPECT_FALSE(note_path("ext", "ids"));
  note_seen_id("ext", "a");
  note_applied("ext", "a");
  EXPECT_TRUE(read_note_lines("ext", "ids").empty());
  EXPECT_FALSE(fs::exists(notes_dir));
}

TEST_F(SettingsNotes, AFailedRenameKeepsTheTargetAndRemovesThePartialFile) {
  const auto target = notes_dir / "ext.json";
  // A folder sitting at the target path makes the rename fail.
  fs::create_directories(target / "in-the-way");
  auto failed = write_file_atomically(target.string(), "{\"id\":\"1\"}");
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(fs::is_directory(target / "in-the-way"));
  // On failure the partial file is removed and whatever was at the target is left in place.
  EXPECT_FALSE(fs::exists(notes_dir / "ext.json.partial"));

  fs::remove_all(target);
  ASSERT_TRUE(write_file_atomically(target.string(), "{\"id\":\"2\"}").ok());
  EXPECT_EQ(read_text(target), "{\"id\":\"2\"}");
  EXPECT_FALSE(fs::exists(notes_dir / "ext.json.partial"));
}

TEST_F(SettingsNotes, AFailedNoteIsLoggedAndKeepsTheOldFile) {
  write_text(ids_file(), "old\n");
  // A folder at the ".partial" path makes the write fail before any rename. The error is logged,
  // and the old ids file is kept.
  fs::create_directories(notes_dir / "ext.ids.partial" / "in-the-way");
  LogCapture log;
  note_seen_id("ext", "new");
  EXPECT_NE(log.take().find("[Orlo] Could not note the settings of the extension ext: "),
            std::string::npos);
  EXPECT_EQ(read_text(ids_file()), "old\n");
}
