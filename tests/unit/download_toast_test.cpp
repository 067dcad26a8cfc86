/*
 * Tests download_toast_text, which picks English or Chinese text for each toast kind from an
 * optional page language hint or else from locale variables, and the show_* helpers that evaluate
 * a window.orloToast call in a page. env_of turns a map into an EnvLookup, so each case supplies
 * its own locale variables without touching the process environment. kEmptyEnv supplies none.
 */
#include "util/download_toast.hpp"

#include <gtest/gtest.h>

#include <map>

#include "shell/fake/fake_backend.hpp"
#include "window_test_support.hpp"

using namespace orlo;

namespace {
EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The map is captured by value, so the lookup still works after the argument is gone. A name
  // that is not in the map reads as unset.
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}
const EnvLookup kEmptyEnv = env_of({});
}  // namespace

TEST(DownloadToastText, TheHintDecidesWhenThereIsOne) {
  const auto chinese_env = env_of({{"LANG", "zh_CN.UTF-8"}});
  // When a hint is given it decides even with an empty environment: these five all give Chinese.
  for (const char* hint : {"zh-CN", "zh", "en-CN", "zh-TW", "en-HK"})
    EXPECT_EQ(download_toast_text(DownloadToast::Failed, std::string(hint), kEmptyEnv), "下载失败~")
        << hint;
  // Matching is case-sensitive ("ZH-cn"), and an empty hint still counts as a hint, so a Chinese
  // LANG is ignored here.
  for (const char* hint : {"ZH-cn", "en-US", "", "cn"})
    EXPECT_EQ(download_toast_text(DownloadToast::Failed, std::string(hint), chinese_env),
              "Download failed~")
        << hint;
}

// Without a hint the locale variables decide in their POSIX precedence, LANGUAGE first where
// gettext reads it; a value that is not UTF-8 counts as unset.
TEST(DownloadToastText, WithoutAHintTheMessagesLocaleDecides) {
  struct Case {
    std::map<std::string, std::string> env;
    bool chinese;
  };
  // Case seven shows LANGUAGE winning over LANG. Case eight shows the first non-empty LANGUAGE
  // entry (en_GB) beating a Chinese LC_ALL.
  const Case cases[] = {
      {{}, false},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "zh_CN.UTF-8"}}, true},
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, false},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, true},
      {{{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}, true},          // empty counts as unset
      {{{"LC_ALL", "\xff\xfe"}, {"LANG", "zh_TW.UTF-8"}}, true},  // not UTF-8: unset
      {{{"LANGUAGE", "zh_HK:en"}, {"LANG", "en_US.UTF-8"}}, true},
      {{{"LANGUAGE", ":en_GB:zh_CN"}, {"LC_ALL", "zh_CN.UTF-8"}}, false},
      {{{"LANGUAGE", ""}, {"LANG", "zh_CN.UTF-8"}}, true},
      {{{"LANGUAGE", "zh_CN"}}, false},  // the C locale: gettext passes LANGUAGE over
      {{{"LANGUAGE", "zh_CN"}, {"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}, false},
  };
  for (const auto& c : cases) {
    std::string described;
    // The variables are joined into one string so a failing case names its environment.
    for (const auto& [name, value] : c.env) described += name + "=" + value + " ";
    EXPECT_EQ(download_toast_text(DownloadToast::Started, std::nullopt, env_of(c.env)),
              c.chinese ? "开始下载中~" : "Start downloading~")
        << described;
  }
}

TEST(DownloadToastText, EveryKindHasBothTexts) {
  const std::tuple<DownloadToast, const char*, const char*> kinds[] = {
      {DownloadToast::Started, "Start downloading~", "开始下载中~"},
      {DownloadToast::SavedReveal, "Download successful, click to show in folder~",
       "下载成功，点击在文件夹中显示~"},
      {DownloadToast::Failed, "Download failed~", "下载失败~"},
      {DownloadToast::CannotSave, "Cannot save to the download directory~", "无法保存到下载目录~"},
  };
  for (const auto& [kind, english, chinese] : kinds) {
    // The "en" and "zh" hints select each text whatever the environment holds.
    EXPECT_EQ(download_toast_text(kind, std::string("en"), kEmptyEnv), english);
    EXPECT_EQ(download_toast_text(kind, std::string("zh"), kEmptyEnv), chinese);
  }
}

TEST(ShowToast, EvaluatesTheToastCallInThePage) {
  auto [backend, app] = shell::fake::make_fake_app();
  shell::WindowDescription d;
  d.label = "orlo";
  ASSERT_TRUE(app->build_window(d));
  auto window = backend->window("orlo");
  show_toast(*window, "开始下载中~");
  // The reveal toast passes "reveal_download" as the second argument, and the failure toast passes
  // null with "alert".
  show_reveal_toast(*window, "Download successful, click to show in folder~");
  show_toast(*window, "a \"quoted\" \\ text");
  show_failure_toast(*window, "Download failed~");
  ASSERT_EQ(window->evals.size(), 4u);
  EXPECT_EQ(window->evals[0], "window.orloToast(\"开始下载中~\");");
  EXPECT_EQ(
      window->evals[1],
      "window.orloToast(\"Download successful, click to show in folder~\", \"reveal_download\");");
  // Double quotes and backslashes are escaped so the text stays one JavaScript string literal.
  EXPECT_EQ(window->evals[2], "window.orloToast(\"a \\\"quoted\\\" \\\\ text\");");
  EXPECT_EQ(window->evals[3], "window.orloToast(\"Download failed~\", null, \"alert\");");

  // With evaluation failing, show_toast only logs the error: no script is recorded.
  window->fail_with = "gone";
  orlo::testing::LogCapture log;
  show_toast(*window, "x");  // logged, nothing else
  EXPECT_EQ(log.take(), "[Orlo] Failed to show toast: gone\n");
  EXPECT_EQ(window->evals.size(), 4u);
}
