#include "shell/script_plan.hpp"

#include <gtest/gtest.h>

using namespace orlo::shell;

namespace {

UserScript top(const std::string& source) { return {source, false}; }

std::vector<std::string> sources(const ScriptPlan& plan) {
  std::vector<std::string> out;
  for (const auto& script : plan.scripts()) out.push_back(script.source);
  return out;
}

}  // namespace

TEST(ScriptPlan, ScriptsOfEveryViewRunAsTheyAre) {
  ScriptPlan plan;
  plan.add_view(1, "orlo", {top("let a = 1;"), top("class B {}")});
  plan.add_view(2, "orlo-popup-1", {top("let a = 1;"), top("class B {}")});
  const auto scripts = sources(plan);
  ASSERT_EQ(scripts.size(), 3u);  // the labels, then the two scripts untouched
  EXPECT_NE(scripts[0].find(R"({"1":"orlo","2":"orlo-popup-1"})"), std::string::npos);
  EXPECT_EQ(scripts[1], "let a = 1;");
  EXPECT_EQ(scripts[2], "class B {}");
}

TEST(ScriptPlan, AViewsOwnScriptIsStoppedElsewhereWithoutABlockAroundIt) {
  ScriptPlan plan;
  plan.add_view(1, "orlo", {top("shared();"), top("'use strict'; const opener = 1;")});
  plan.add_view(2, "orlo-popup-1", {top("shared();"), {"const popup = 2;", true}});
  const auto scripts = plan.scripts();
  ASSERT_EQ(scripts.size(), 5u);
  // The selector defines, in every page that must not run a script, its marker: in the
  // opener's page the pop-up's script's, in the pop-up's the opener's.
  EXPECT_TRUE(scripts[1].all_frames);
  EXPECT_NE(scripts[1].source.find(R"("__ORLO_SHELL_SKIP_2__":["1"])"), std::string::npos);
  EXPECT_NE(scripts[1].source.find(R"("__ORLO_SHELL_SKIP_3__":["2"])"), std::string::npos);
  EXPECT_NE(scripts[1].source.find("Object.defineProperty(window,name,{value:true})"),
            std::string::npos);
  EXPECT_EQ(scripts[2].source, "shared();");
  // Each own script is the script itself, directive first, with its marker declared after it
  // (the pop-up's comes right after the script it shares, as the merge places it).
  EXPECT_EQ(scripts[3].source, "const popup = 2;\n;let __ORLO_SHELL_SKIP_3__;");
  EXPECT_TRUE(scripts[3].all_frames);
  EXPECT_EQ(scripts[4].source, "'use strict'; const opener = 1;\n;let __ORLO_SHELL_SKIP_2__;");
}

TEST(ScriptPlan, AClosedViewTakesItsScriptsAndLabelAlong) {
  ScriptPlan plan;
  const std::vector<UserScript> opener{top("config('opener');"), top("shared();")};
  plan.add_view(1, "orlo", opener);
  const auto alone = sources(plan);
  ASSERT_EQ(alone.size(), 3u);  // the labels, then the two scripts as they are
  for (uint64_t page = 2; page < 50; ++page) {
    plan.add_view(page, "orlo-popup-" + std::to_string(page),
                  {top("config('popup');"), top("shared();"), top("extra();")});
    plan.remove_view(page);
  }
  // After any number of pop-ups have come and gone, the opener's list is as it was alone.
  EXPECT_EQ(sources(plan), alone);
  plan.remove_view(1);
  EXPECT_TRUE(plan.empty());
  EXPECT_TRUE(plan.scripts().empty());
}
