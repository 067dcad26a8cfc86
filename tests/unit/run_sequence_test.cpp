// The run sequence's steps: start-up flags, plug-ins and hooks, the identity step, the context
// thread and the fatal ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/identity.hpp"
#include "lib/run_steps.hpp"
#include "shell/fake/fake_backend.hpp"
#include "util/embedded.hpp"

namespace {

namespace fs = std::filesystem;
using orlo::OrloConfig;
using orlo::StartFlags;
using orlo::shell::Error;

// Reads the shipped configuration from the source tree on each call, so each test gets its own
// copy to change.
OrloConfig embedded_config() {
  std::ifstream in(std::string(ORLO_SOURCE_DIR) + "/config/orlo.json");
  std::stringstream s;
  s << in.rdbuf();
  return orlo::parse_orlo_config(s.str()).value();
}

// The flags derived from the unchanged shipped configuration.
TEST(StartFlags, EmbeddedConfiguration) {
  auto flags = orlo::derive_start_flags(embedded_config());
  ASSERT_TRUE(flags.ok());
  EXPECT_FALSE(flags->hide_on_close);
  EXPECT_TRUE(flags->last_address);
  EXPECT_EQ(flags->activation_shortcut, "");
  EXPECT_FALSE(flags->fullscreen);
  EXPECT_TRUE(flags->tray_on);  // the configuration's Linux tray switch is on
  EXPECT_FALSE(flags->start_hidden);
  EXPECT_FALSE(flags->multi_window);
  EXPECT_FALSE(flags->multi_instance);
}

// start_hidden is set only when both start_to_tray and the tray are on. The other two platforms'
// members are set opposite to show that only the Linux member is read.
TEST(StartFlags, StartHiddenNeedsTheTray) {
  const std::tuple<bool, bool, bool> cases[] = {
      {true, false, false}, {true, true, true}, {false, true, false}, {false, false, false}};
  for (const auto& [start_to_tray, tray, hidden] : cases) {
    OrloConfig config = embedded_config();
    config.windows[0].start_to_tray = start_to_tray;
    config.system_tray.linux = tray;
    config.system_tray.windows = !tray;  // only this platform's member counts
    config.system_tray.macos = !tray;
    auto flags = orlo::derive_start_flags(config);
    ASSERT_TRUE(flags.ok());
    EXPECT_EQ(flags->start_hidden, hidden) << start_to_tray << tray;
    EXPECT_EQ(flags->tray_on, tray);
  }
}

// A second window with different settings changes none of the flags. Its fullscreen is on, yet the
// flag stays off.
TEST(StartFlags, ComeFromTheFirstWindowOnly) {
  OrloConfig config = embedded_config();
  config.windows[0].hide_on_close = true;
  config.windows[0].activation_shortcut = "CmdOrCtrl+Shift+H";
  config.windows[0].incognito = true;
  config.multi_window = true;
  config.multi_instance = true;
  orlo::WindowConfig second = config.windows[0];
  second.hide_on_close = false;
  second.fullscreen = true;
  config.windows.push_back(second);
  auto flags = orlo::derive_start_flags(config);
  ASSERT_TRUE(flags.ok());
  EXPECT_TRUE(flags->hide_on_close);
  EXPECT_FALSE(flags->last_address);
  EXPECT_EQ(flags->activation_shortcut, "CmdOrCtrl+Shift+H");
  EXPECT_FALSE(flags->fullscreen);
  EXPECT_TRUE(flags->multi_window);
  EXPECT_TRUE(flags->multi_instance);

  // An empty window list is an error, not a default.
  config.windows.clear();
  auto none = orlo::derive_start_flags(config);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text, "orlo.json must define at least one window configuration");
}

// The state flags differ with the full-screen setting. The filter keeps normal windows and a bare
// "orlo-popup" but drops numbered pop-up labels.
TEST(GeometryStore, SettingsFollowFullScreenAndLeavePopupsOut) {
  EXPECT_EQ(orlo::geometry_store_settings(false).state_flags, 23u);
  EXPECT_EQ(orlo::geometry_store_settings(true).state_flags, 32u);
  auto settings = orlo::geometry_store_settings(false);
  EXPECT_EQ(settings.file_name, ".window-state.json");
  for (const char* label : {"orlo", "orlo-1", "orlo-12", "extension-settings", "orlo-popup"})
    EXPECT_TRUE(settings.label_filter(label)) << label;
  for (const char* label : {"orlo-popup-1", "orlo-popup-27"})
    EXPECT_FALSE(settings.label_filter(label)) << label;
}

// Adds the service plug-ins to a fresh builder and returns their names in the order they were
// added.
std::vector<std::string> plugin_names(bool multi_instance) {
  StartFlags flags;
  flags.multi_instance = multi_instance;
  orlo::shell::AppBuilder builder;
  orlo::add_service_plugins(builder, flags, std::make_shared<std::atomic<bool>>(false));
  return builder.plugin_names();
}

// "single-instance" is added last, and only when multi_instance is off.
TEST(RunSequence, PluginsInTheirOrder) {
  const std::vector<std::string> six = {"window-state", "oauth",        "http",
                                        "shell",        "notification", "opener"};
  std::vector<std::string> seven = six;
  seven.push_back("single-instance");
  EXPECT_EQ(plugin_names(false), seven);
  EXPECT_EQ(plugin_names(true), six);
}

// Each capture set must hold the very same shown flag, as pointer equality checks, so that one
// hook setting it is seen by the others.
TEST(RunSequence, HooksShareOneShownFlagAndTheirFlags) {
  StartFlags flags;
  flags.hide_on_close = true;
  flags.last_address = true;
  flags.activation_shortcut = "Alt+Space";
  flags.fullscreen = true;
  flags.tray_on = true;
  flags.start_hidden = true;
  flags.multi_window = true;
  auto shown = std::make_shared<std::atomic<bool>>(false);

  auto page = orlo::page_load_captures(flags, shown);
  EXPECT_EQ(page.main_window_shown, shown);
  EXPECT_TRUE(page.start_hidden && page.fullscreen);
  auto window = orlo::window_event_captures(flags, shown);
  EXPECT_EQ(window.main_window_shown, shown);
  EXPECT_TRUE(window.last_address && window.hide_on_close);

  OrloConfig config = embedded_config();
  orlo::ShellConfig shell_config;
  shell_config.identifier = "a.b.c";
  // The setup inputs carry copies of both configurations along with the flag values.
  auto setup = orlo::setup_inputs(flags, shown, shell_config, config);
  EXPECT_EQ(setup.main_window_shown, shown);
  EXPECT_EQ(setup.shell_config, shell_config);
  EXPECT_EQ(setup.app_config, config);
  EXPECT_EQ(setup.activation_shortcut, "Alt+Space");
  EXPECT_TRUE(setup.tray_on && setup.fullscreen && setup.multi_window && setup.start_hidden);

  // Every hook is in place once the application is built.
  orlo::shell::AppBuilder builder;
  // Installs every hook into the builder, then builds with the fake backend to see that each hook
  // was set.
  orlo::install_hooks(builder, flags, shown, shell_config, config);
  auto built =
      builder.build(std::make_unique<orlo::shell::fake::FakeBackend>(), orlo::shell::Context{});
  ASSERT_TRUE(built.ok());
  EXPECT_TRUE((*built)->page_load_hook);
  EXPECT_TRUE((*built)->command_dispatcher);
  EXPECT_TRUE((*built)->setup_hook);
  EXPECT_TRUE((*built)->window_event_hook);
  // The run event handler is made from the flags alone.
  EXPECT_TRUE(orlo::make_run_event_handler(flags));
}

TEST(RunSequence, BuildingTheApplicationCreatesTheTrayWithoutAMenu) {
  // The context is built on its own thread from the embedded asset table.
  auto context = orlo::build_context_on_thread(orlo::embedded_asset_table());
  ASSERT_TRUE(context.ok()) << context.error().text;
  auto backend = std::make_unique<orlo::shell::fake::FakeBackend>();
  auto* fake = backend.get();
  orlo::shell::AppBuilder builder;
  auto app =
      orlo::build_application_or_exit(builder, std::move(backend), std::move(context).value());
  // Building must create exactly one tray, with this id, no menu and an icon of this pixel buffer
  // size.
  ASSERT_EQ(fake->trays.size(), 1u);
  EXPECT_EQ(fake->trays[0].id, "orlo-tray");
  EXPECT_FALSE(fake->trays[0].description.menu.has_value());
  ASSERT_TRUE(fake->trays[0].description.icon);
  EXPECT_EQ(fake->trays[0].description.icon->rgba.size(), 1048576u);
  EXPECT_TRUE(app->default_window_icon());
}

// Death-test predicate: the child exited normally with a non-zero status.
bool failed_exit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST(RunSequenceDeathTest, UnreadableDocumentsStopTheProgram) {
  // The threadsafe style runs the child by re-executing the test binary, so the child starts
  // without the parent's threads. The expected messages are matched against the whole of stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(orlo::read_app_config_or_stop("{}"), failed_exit,
              "^Failed to parse orlo config: missing field `windows` at line 1 column 2\n$");
  EXPECT_EXIT(orlo::read_shell_config_or_stop("{\"identifier\": 1}"), failed_exit,
              "^Failed to parse shell config: invalid type: integer `1`, expected a string at line "
              "1 column 16\n$");
}

// A plug-in whose setup fails makes the build fail. The process exits with code 1 and names the
// plug-in in the message.
TEST(RunSequenceDeathTest, BuildFailureEndsWithExitCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto attempt = [] {
    orlo::shell::AppBuilder builder;
    builder.add_plugin(
        {"broken", [](orlo::shell::App&) { return orlo::shell::Status(Error("no luck")); }});
    orlo::build_application_or_exit(builder, std::make_unique<orlo::shell::fake::FakeBackend>(),
                                    {});
  };
  EXPECT_EXIT(
      attempt(), testing::ExitedWithCode(1),
      "^\\[Orlo\\] Fatal error while building Halvek application: plugin broken: no luck\n$");
}

// --- the identity step ---------------------------------------------------------------------

class IdentityStep : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/orlo-identity-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds a step with fixed names whose callbacks record, in ids_ and lines_, each application id
  // set and each log line.
  orlo::IdentityStep step(bool launch_at_login) {
    orlo::IdentityStep s;
    s.identifier = "com.halvek.desktop";
    s.entry_name = "Halvek";
    s.launch_at_login = launch_at_login;
    s.set_application_id = [this](const std::string& id) {
      ids_.push_back(id);
      return orlo::shell::ok();
    };
    // The executable and config_dir members take either a value or an Error, which the failure
    // test uses.
    s.executable = std::string("/opt/halvek/orlo-halvek");
    s.config_dir = dir_;
    s.log = [this](std::string_view line) { lines_.emplace_back(line); };
    return s;
  }
  // The login entry lives under config_dir/autostart, named after the identifier.
  std::string entry() const { return dir_ + "/autostart/com.halvek.desktop.desktop"; }
  std::string read(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::vector<std::string> ids_;
  std::vector<std::string> lines_;
};

TEST_F(IdentityStep, WritesTheEntryWithTheQuotedPath) {
  // With no failures nothing is logged and the application id is set once.
  orlo::perform_identity_step(step(true));
  EXPECT_EQ(ids_, std::vector<std::string>{"com.halvek.desktop"});
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(read(entry()),
            "[Desktop Entry]\nType=Application\nName=Halvek\nExec=\"/opt/halvek/orlo-halvek\"\n");
  // Written whole: nothing temporary is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/autostart"), fs::directory_iterator()),
            1);

  // Written again over an older entry.
  auto again = step(true);
  // Escaping trace for this path: a double quote becomes \\", a dollar sign becomes \\$, a percent
  // sign becomes %%, and each backslash becomes four. The space and the apostrophe stay as they
  // are inside the quotes.
  again.executable = std::string("/home/a b/it's \"$x\" 100%\\bin");
  orlo::perform_identity_step(again);
  EXPECT_EQ(read(entry()),
            "[Desktop Entry]\nType=Application\nName=Halvek\n"
            "Exec=\"/home/a b/it's \\\\\"\\\\$x\\\\\" 100%%\\\\\\\\bin\"\n");
}

// The application id is set on each of the three runs. Removing an entry that is already gone logs
// nothing.
TEST_F(IdentityStep, RemovesTheEntryAndAMissingEntryIsFine) {
  orlo::perform_identity_step(step(true));
  ASSERT_TRUE(fs::exists(entry()));
  orlo::perform_identity_step(step(false));
  EXPECT_FALSE(fs::exists(entry()));
  orlo::perform_identity_step(step(false));
  EXPECT_FALSE(fs::exists(dir_ + "/autostart/com.halvek.desktop.desktop"));
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(ids_.size(), 3u);
}

// Each failure logs one line. A failed application id still lets the entry be written.
TEST_F(IdentityStep, FailuresAreLoggedAndTheStepGoesOn) {
  auto no_id = step(true);
  no_id.set_application_id = [](const std::string&) {
    return orlo::shell::Status(Error("no session"));
  };
  orlo::perform_identity_step(no_id);
  EXPECT_EQ(lines_, std::vector<std::string>{
                        "[Orlo] Could not set the AppUserModelID com.halvek.desktop: no session"});
  EXPECT_TRUE(fs::exists(entry()));

  lines_.clear();
  auto no_exe = step(false);
  no_exe.executable = Error("No such file or directory (os error 2)");
  // Once the executable cannot be resolved, the entry is not removed even though launch_at_login
  // is off.
  orlo::perform_identity_step(no_exe);
  EXPECT_EQ(lines_, std::vector<std::string>{"[Orlo] Failed to resolve the executable for its "
                                             "login item: No such file or directory (os error 2)"});
  EXPECT_TRUE(fs::exists(entry()));  // nothing else was tried

  lines_.clear();
  auto no_dir = step(true);
  no_dir.config_dir = Error("HOME is not set");
  orlo::perform_identity_step(no_dir);
  EXPECT_EQ(lines_,
            std::vector<std::string>{"[Orlo] Failed to update the login item: HOME is not set"});

  // The autostart folder cannot exist: writing fails, and so does removing.
  fs::remove_all(dir_ + "/autostart");
  // A plain file where the folder should be makes writing fail. The logged line carries the
  // operating system's error text.
  std::ofstream(dir_ + "/autostart") << "not a folder";
  lines_.clear();
  orlo::perform_identity_step(step(true));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("[Orlo] Failed to update the login item: ", 0), 0u) << lines_[0];
  EXPECT_NE(lines_[0].find("(os error "), std::string::npos);

  fs::remove(dir_ + "/autostart");
  // A non-empty directory at the entry's own path makes removal fail.
  fs::create_directories(entry() + "/inside");
  lines_.clear();
  orlo::perform_identity_step(step(false));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("[Orlo] Failed to update the login item: ", 0), 0u) << lines_[0];
}

// An identifier with path components is refused before anything is created, so no autostart folder
// appears.
TEST_F(IdentityStep, IdentifierMustNameAFile) {
  auto bad = step(true);
  bad.identifier = "../../evil";
  orlo::perform_identity_step(bad);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("[Orlo] Failed to update the login item: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ + "/autostart"));
}

// The identity copies the identifier and product name into the context, and the package name
// follows the product name. A configuration without a product name leaves the earlier one in
// place.
TEST(Identity, ContextTakesTheShellConfigurationsIdentity) {
  auto context = orlo::generate_app_context({}).value();
  orlo::ShellConfig named;
  named.identifier = "org.example.other";
  named.product_name = "Other";
  orlo::apply_identity(context, named);
  EXPECT_EQ(context.config.identifier, "org.example.other");
  EXPECT_EQ(context.config.product_name, "Other");
  EXPECT_EQ(context.package.name, "Other");

  orlo::ShellConfig unnamed;
  unnamed.identifier = "org.example.third";
  orlo::apply_identity(context, unnamed);
  EXPECT_EQ(context.config.identifier, "org.example.third");
  EXPECT_EQ(context.config.product_name, "Other");
}

}  // namespace
