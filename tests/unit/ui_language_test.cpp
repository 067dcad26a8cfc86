#include "shell/ui_language.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace orlo::shell;

TEST(UiLanguage, LocaleNamesMapToWindowsLanguageIds) {
  struct Case {
    const char* locale;
    uint16_t id;
  };
  const Case cases[] = {
      {"zh_TW.UTF-8", 0x0404},   {"zh_HK", 0x0C04},
      {"zh_MO.UTF-8", 0x1404},   {"zh_CN.UTF-8", 0x0804},
      {"zh_SG.GB2312", 0x1004},  {"ZH-tw", 0x0404},
      {"zh_TW@radical", 0x0404}, {"zh", 0x0004},
      {"zh_XX", 0x0004},         {"en_US.UTF-8", 0x0409},
      {"fr_FR", 0x0409},         {"C", 0x0409},
      {"POSIX", 0x0409},         {"", 0x0409},
      {"zhx_TW", 0x0409},
  };
  for (const auto& c : cases) EXPECT_EQ(ui_language_from_locale(c.locale), c.id) << c.locale;
}

TEST(UiLanguage, TheMessagesLocaleOfTheProcessDecides) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  std::optional<std::string> saved[4];
  for (int i = 0; i < 4; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  unsetenv("LANGUAGE");

  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "zh_HK.UTF-8", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(user_default_ui_language(), 0x0C04);
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(user_default_ui_language(), 0x0804);
  setenv("LANGUAGE", "zh_TW:zh_CN", 1);
  EXPECT_EQ(user_default_ui_language(), 0x0404);
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(user_default_ui_language(), 0x0409);
  unsetenv("LANG");
  EXPECT_EQ(user_default_ui_language(), 0x0409);

  for (int i = 0; i < 4; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST(UiLanguage, SpellingLanguagesFollowTheMessagesOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> languages;
  };
  const Case cases[] = {
      {{}, {"en_US"}},
      {{{"LANG", "C"}, {"LANGUAGE", "de"}}, {"en_US"}},
      {{{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr_FR:de_DE:en"}}, {"fr_FR", "de_DE", "en"}},
      {{{"LC_ALL", "pt-BR@x"}, {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "::"}}, {"pt_BR"}},
  };
  for (const auto& c : cases) {
    EnvLookup env = [&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(user_languages(env), c.languages);
  }
}
