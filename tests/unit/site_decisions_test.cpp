/*
 * Tests SiteDecisions, which keeps allow or deny answers keyed by origin, top-level origin and
 * kind, in a JSON file or, with an empty path, in memory only; also origin_of and the prompt
 * texts. Each test gets a folder named by process id and test name, cleared before and after, and
 * the decisions file sits in a profile subfolder that does not exist yet.
 */
#include "shell/site_decisions.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "shell/paths.hpp"
#include "shell/prompt_texts.hpp"

using namespace orlo::shell;

namespace {

class SiteDecisionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("orlo-site-decisions-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    // The file's parent folder does not exist, so remember has to create it.
    file_ = (folder_ / "profile" / "site-permissions.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  std::string file_;
};

// The asking origin and the top-level page are the same, so the asker is not embedded.
const SiteAsking kMicrophone{"https://meet.example", "https://meet.example", "microphone"};

}  // namespace

TEST_F(SiteDecisionsTest, AnswersHoldPerOriginPageAndKindAndSurviveARestart) {
  const SiteAsking embedded{"https://meet.example", "https://news.example", "microphone"};
  const SiteAsking camera{"https://meet.example", "https://meet.example", "camera"};
  {
    SiteDecisions decisions(file_);
    // Nothing answered yet gives nullopt, not false.
    EXPECT_EQ(decisions.find(kMicrophone), std::nullopt);
    ASSERT_TRUE(decisions.remember(kMicrophone, true));
    ASSERT_TRUE(decisions.remember(camera, false));
    EXPECT_EQ(decisions.find(kMicrophone), true);
    // Embedded in another site's page, the same origin has not been answered.
    EXPECT_EQ(decisions.find(embedded), std::nullopt);
  }
  // A new object on the same file reads both answers back.
  SiteDecisions again(file_);
  EXPECT_EQ(again.find(kMicrophone), true);
  EXPECT_EQ(again.find(camera), false);
  EXPECT_EQ(again.find(embedded), std::nullopt);
  // A changed answer replaces the old one.
  ASSERT_TRUE(again.remember(kMicrophone, false));
  EXPECT_EQ(SiteDecisions(file_).find(kMicrophone), false);

  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The saved file is open to its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SiteDecisionsTest, OpaqueOriginsAndDamagedFilesKeepNothing) {
  SiteDecisions decisions(file_);
  const SiteAsking opaque{"null", "null", "microphone"};
  // The opaque origin "null" is neither stored nor found.
  EXPECT_FALSE(decisions.remember(opaque, true));
  EXPECT_EQ(decisions.find(opaque), std::nullopt);

  std::filesystem::create_directories(folder_ / "profile");
  // A truncated file loads as empty instead of failing.
  std::ofstream(file_) << "{\"decisions\": [ {\"origin\": 1}, ";
  SiteDecisions damaged(file_);
  EXPECT_EQ(damaged.find(kMicrophone), std::nullopt);
  // An entry with a non-string origin is skipped and the valid one beside it still loads.
  std::ofstream(file_) << R"({"decisions": [{"origin": 5}, {"origin": "https://meet.example",
      "top_origin": "https://meet.example", "kind": "microphone", "allowed": true}]})";
  EXPECT_EQ(SiteDecisions(file_).find(kMicrophone), true);
}

TEST_F(SiteDecisionsTest, APrivateProfileRemembersInMemoryOnly) {
  SiteDecisions decisions("");
  ASSERT_TRUE(decisions.remember(kMicrophone, true));
  EXPECT_EQ(decisions.find(kMicrophone), true);
  // Nothing is written to disk, so the test's folder is never created.
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST(SiteOrigins, AddressesGiveTheirOrigin) {
  // The host is lowercased and the default port 443, path, query and fragment dropped; a
  // non-default port is kept; a data: address and an empty one both give null.
  EXPECT_EQ(origin_of("https://Meet.Example:443/room?x#y"), "https://meet.example");
  EXPECT_EQ(origin_of("http://127.0.0.1:8080/"), "http://127.0.0.1:8080");
  EXPECT_EQ(origin_of("data:text/html,hi"), "null");
  EXPECT_EQ(origin_of(""), "null");
}

TEST(PromptTexts, NameTheSiteThePageAndTheLanguageRule) {
  const SiteAsking frame{"https://meet.example", "https://news.example", "microphone+camera"};
  PromptText text = permission_prompt(PromptLanguage::English, frame, true, true);
  // The question names the asking origin and joins the two kinds with "and"; the detail names the
  // top-level page when embedded. The two flags change the detail: true, true mentions
  // remembering; false, false mentions asking again.
  EXPECT_EQ(text.question, "Allow https://meet.example to use your microphone and camera?");
  EXPECT_NE(text.detail.find("within a page of https://news.example"), std::string::npos);
  EXPECT_NE(text.detail.find("remembered"), std::string::npos);
  text = permission_prompt(PromptLanguage::English, kMicrophone, false, false);
  EXPECT_NE(text.detail.find("asked again"), std::string::npos);
  EXPECT_NE(text.detail.find("frame embedded"), std::string::npos);

  const SiteAsking open{"https://chat.example", "https://chat.example", "open:zoommtg"};
  // The remember text names the asking origin and the scheme with its colon.
  text = open_application_prompt(PromptLanguage::English, "Zoom", "zoommtg", open);
  EXPECT_EQ(text.question, "Open Zoom?");
  EXPECT_NE(text.remember.find("https://chat.example"), std::string::npos);
  EXPECT_NE(text.remember.find("zoommtg:"), std::string::npos);

  // prompt_language maps numeric language codes to languages; two codes map to each Chinese
  // variant here and one to English.
  EXPECT_EQ(prompt_language(0x0404), PromptLanguage::TraditionalChinese);
  EXPECT_EQ(prompt_language(0x0C04), PromptLanguage::TraditionalChinese);
  EXPECT_EQ(prompt_language(0x0804), PromptLanguage::SimplifiedChinese);
  EXPECT_EQ(prompt_language(0x0004), PromptLanguage::SimplifiedChinese);
  EXPECT_EQ(prompt_language(0x0409), PromptLanguage::English);
  EXPECT_EQ(leave_page_prompt(PromptLanguage::TraditionalChinese, "https://a.example").question,
            "離開此頁面？");
}
