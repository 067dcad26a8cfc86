/*
 * Tests the locale helpers used to load extension messages. is_locale_name accepts only one plain
 * folder name. locale_fallbacks turns a POSIX-style locale plus an optional default into an
 * ordered list. ui_language_tag gives a hyphenated tag. merge_catalogues prefers earlier
 * catalogues and ignores case in names. format_message expands $name$ placeholders, $n
 * substitutions and $$.
 */
#include <gtest/gtest.h>

#include "shell/webext/locale_messages.hpp"

using namespace orlo::shell;
using namespace orlo::shell::webext;

TEST(ExtensionLocales, ALocaleIsOneFolderName) {
  for (const char* name : {"en", "pt_BR", "zh-TW", "es_419"}) EXPECT_TRUE(is_locale_name(name));
  // Refused names include the dot names, anything with a slash or backslash, a space or a newline,
  // and the empty string.
  for (const char* name :
       {"", "..", ".", "../../../../tmp/x", "en/../de", "en\\x", "en US", "/tmp", "en\n"})
    EXPECT_FALSE(is_locale_name(name)) << name;
}

TEST(ExtensionLocales, FallBackFromTheUsersLocaleToTheDefault) {
  using List = std::vector<std::string>;
  // "de_AT.UTF-8@euro" loses its codeset and modifier, then adds its bare language, then the
  // default: three entries.
  EXPECT_EQ(locale_fallbacks("de_AT.UTF-8@euro", "en"), (List{"de_AT", "de", "en"}));
  // A default equal to the user's locale is not listed twice.
  EXPECT_EQ(locale_fallbacks("de", "de"), (List{"de"}));
  // "C" contributes no locale of its own, so only the default remains; with no default and an
  // empty locale the list is empty.
  EXPECT_EQ(locale_fallbacks("C", "fr"), (List{"fr"}));
  EXPECT_EQ(locale_fallbacks("", std::nullopt), List{});
  EXPECT_EQ(ui_language_tag("pt_BR.UTF-8"), "pt-BR");
  // A POSIX locale maps to en-US rather than to an empty tag.
  EXPECT_EQ(ui_language_tag("POSIX"), "en-US");
}

TEST(ExtensionLocales, ABetterLocaleWinsAndNamesIgnoreCase) {
  // The first catalogue is the better locale. "Greeting" and "greeting" are the same name, so the
  // first one's "Servus" is kept, and the lookup "GREETING" also ignores case.
  const Json catalogue = merge_catalogues(
      {Json::parse(R"({"Greeting": {"message": "Servus"}})"),
       Json::parse(R"({"greeting": {"message": "Hallo"}, "bye": {"message": "Tschüss"}})")});
  const Json none = Json::object();
  EXPECT_EQ(format_message(catalogue, "GREETING", {}, none), "Servus");
  EXPECT_EQ(format_message(catalogue, "bye", {}, none), "Tschüss");
  // An unknown message name yields an empty string, not an error.
  EXPECT_EQ(format_message(catalogue, "missing", {}, none), "");
}

TEST(ExtensionLocales, PlaceholdersAndSubstitutions) {
  const Json catalogue = merge_catalogues({Json::parse(R"({
    "hello": {"message": "Hello, $Who$! You have $count$ of $$5. $3",
              "placeholders": {"who": {"content": "$1"}, "count": {"content": "$2 items"}}},
    "plain": {"message": "$1 costs $$1 and $unknown$"}
  })")});
  const Json predefined = {{"@@extension_id", "abc"}};
  EXPECT_EQ(format_message(catalogue, "hello", {"Ann", "3"}, predefined),
            "Hello, Ann! You have 3 items of $5. ");
  // A substituted text is not read again.
  EXPECT_EQ(format_message(catalogue, "hello", {"$2", "x"}, predefined),
            "Hello, $2! You have x items of $5. ");
  // Outside placeholders, $1 is replaced directly, "$$1" stays the literal "$1", and an undefined
  // $unknown$ is left untouched.
  EXPECT_EQ(format_message(catalogue, "plain", {"Tea"}, predefined), "Tea costs $1 and $unknown$");
  // A name beginning with "@@" is read from the predefined object instead of the catalogue.
  EXPECT_EQ(format_message(catalogue, "@@extension_id", {}, predefined), "abc");
}
