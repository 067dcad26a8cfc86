/*
 * Tests the window geometry store plugin across simulated runs of the app on the fake backend.
 * Each test points XDG_CONFIG_HOME at a fresh temporary folder, starts an app with the plugin,
 * opens windows, changes their fake state and saves. A later start() in the same folder then shows
 * what the file gives back when a window of the same label opens. Saving every window, saving one
 * window, the label filter, the state flags and damaged files are each checked, some by reading
 * the file through FileGeometryStore::load.
 */
#include "shell/geometry_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/fake/fake_backend.hpp"
#include "shell/paths.hpp"
#include "shell/plugins.hpp"

using namespace orlo::shell;
namespace fs = std::filesystem;

namespace {

// True unless the label begins with "orlo-popup-": rfind from position 0 only checks for a prefix.
bool not_popup(const std::string& label) { return label.rfind("orlo-popup-", 0) != 0; }

// An app on the fake backend whose config folder is a fresh temporary folder.
class GeometryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so each fixture gets its own folder.
    char pattern[] = "/tmp/orlo-geometry-XXXXXX";
    root_ = mkdtemp(pattern);
    // The old value is kept so TearDown can put it back or remove it, leaving the environment as
    // it was for other tests.
    old_config_ = std::getenv("XDG_CONFIG_HOME")
                      ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME"))
                      : std::nullopt;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_config_)
      setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }

  // Each call is a fresh app with the same identifier, so a second start() reads what an earlier
  // harness wrote.
  fake::FakeApp start(uint32_t state_flags) {
    Context context;
    context.config.identifier = "dev.orlo.test";
    auto harness = fake::make_fake_app(context);
    GeometryStoreSettings settings;
    settings.label_filter = not_popup;
    settings.state_flags = state_flags;
    EXPECT_TRUE(harness.app->init_plugins({init_window_geometry_store(settings)}));
    return harness;
  }

  std::shared_ptr<fake::FakeWindow> open(fake::FakeApp& harness, const std::string& label) {
    WindowDescription d;
    d.label = label;
    // 800 by 600 is the size the tests expect when nothing was restored.
    d.inner_size = Size{800, 600};
    EXPECT_TRUE(harness.app->build_window(d).ok());
    return harness.backend->window(label);
  }

  // The file the store uses under the config folder and the identifier.
  std::string file() const { return root_ + "/dev.orlo.test/.window-state.json"; }

  std::string root_;
  std::optional<std::string> old_config_;
};

// The state flags most runs restore with; the first test shows that under them size, position and
// decoration come back but visibility does not.
constexpr uint32_t kAllButVisible = 23;

}  // namespace

TEST_F(GeometryStoreTest, SavedAspectsComeBackInTheNextRun) {
  {
    // The inner scope ends the first run before the second app starts.
    auto harness = start(kAllButVisible);
    auto main = open(harness, "orlo");
    main->size = {1024, 700};
    main->geometry_state.x = 40;
    main->geometry_state.y = 50;
    main->decorated = false;
    main->visible = false;
    ASSERT_TRUE(harness.app->save_window_geometry(31));
  }
  auto harness = start(kAllButVisible);
  auto main = open(harness, "orlo");
  EXPECT_EQ(main->size, (Size{1024, 700}));
  EXPECT_EQ(main->geometry_state.x, 40);
  EXPECT_EQ(main->geometry_state.y, 50);
  EXPECT_FALSE(main->decorated);
  EXPECT_TRUE(main->visible) << "visibility is saved but not in the state flags";
}

TEST_F(GeometryStoreTest, FilterKeepsPopupsOutAndEachLabelHasItsOwnEntry) {
  {
    auto harness = start(kAllButVisible);
    open(harness, "orlo")->size = {900, 600};
    open(harness, "orlo-3")->size = {500, 400};
    open(harness, "orlo-popup-4")->size = {300, 200};
    ASSERT_TRUE(harness.app->save_window_geometry(31));
    // Cast to the file store to read back the saved object, keyed by window label.
    auto state =
        std::static_pointer_cast<FileGeometryStore>(harness.app->try_state<GeometryStore>())
            ->load();
    EXPECT_TRUE(state.contains("orlo"));
    EXPECT_TRUE(state.contains("orlo-3"));
    EXPECT_FALSE(state.contains("orlo-popup-4"));
  }
  auto harness = start(kAllButVisible);
  EXPECT_EQ(open(harness, "orlo-3")->size, (Size{500, 400}));
  EXPECT_EQ(open(harness, "orlo")->size, (Size{900, 600}));
}

TEST_F(GeometryStoreTest, OnlyTheStateFlagsAreRestored) {
  {
    auto harness = start(kAllButVisible);
    auto main = open(harness, "orlo");
    main->size = {1024, 700};
    main->fullscreen = true;
    ASSERT_TRUE(harness.app->save_window_geometry(31 | 32));
  }
  // Restoring with only 32 brings back fullscreen alone, though both were saved.
  auto harness = start(32);
  auto main = open(harness, "orlo");
  EXPECT_TRUE(main->fullscreen);
  EXPECT_EQ(main->size, (Size{800, 600})) << "size is not among the state flags";
}

TEST_F(GeometryStoreTest, MaximisedWindowKeepsItsNormalSizeOnFile) {
  auto harness = start(kAllButVisible);
  auto main = open(harness, "orlo");
  main->size = {1000, 650};
  ASSERT_TRUE(harness.app->save_window_geometry(31));
  main->maximized = true;
  main->size = {1920, 1080};
  // Saved again while maximised: the stored width stays the earlier 1000 rather than 1920, beside
  // a maximized flag.
  ASSERT_TRUE(harness.app->save_window_geometry(31));
  auto state =
      std::static_pointer_cast<FileGeometryStore>(harness.app->try_state<GeometryStore>())->load();
  EXPECT_EQ(state["orlo"]["width"], 1000);
  EXPECT_EQ(state["orlo"]["maximized"], true);
}

TEST_F(GeometryStoreTest, DamagedFileIsIgnoredAndReplacedWhole) {
  // Truncated JSON, an empty file, a top-level array, stray bytes and fields of the wrong type;
  // each must fall back to the default size and be overwritten whole by the next save.
  for (const char* damaged : {"{\"orlo\": {\"width\": 1024, \"hei", "", "[1,2]", "\xff\xfe",
                              "{\"orlo\": {\"width\": \"wide\", \"height\": true}}"}) {
    fs::create_directories(fs::path(file()).parent_path());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << damaged;
    auto harness = start(kAllButVisible);
    auto main = open(harness, "orlo");
    EXPECT_EQ(main->size, (Size{800, 600})) << damaged;
    main->size = {640, 480};
    ASSERT_TRUE(harness.app->save_window_geometry(31)) << damaged;
    auto text = read_text_file(file());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(Json::parse(*text)["orlo"]["width"], 640) << damaged;
  }
  // Only the state file may be left in the folder, so any temporary file used while writing must
  // be gone.
  for (auto& entry : fs::directory_iterator(fs::path(file()).parent_path()))
    EXPECT_EQ(entry.path().filename(), ".window-state.json") << "a temporary file was left";
}

TEST_F(GeometryStoreTest, ClosedWindowsKeepTheirEntries) {
  {
    auto harness = start(kAllButVisible);
    open(harness, "extension-settings")->size = {700, 500};
    ASSERT_TRUE(harness.app->save_window_geometry(31));
  }
  {
    // The second run never opens extension-settings, yet its save must keep that entry.
    auto harness = start(kAllButVisible);
    open(harness, "orlo");
    ASSERT_TRUE(harness.app->save_window_geometry(31));
  }
  auto harness = start(kAllButVisible);
  EXPECT_EQ(open(harness, "extension-settings")->size, (Size{700, 500}));
}

TEST_F(GeometryStoreTest, OneWindowIsSavedAloneAndTheOthersKeepTheirEntries) {
  {
    auto harness = start(kAllButVisible);
    open(harness, "orlo")->size = {900, 600};
    ASSERT_TRUE(harness.app->save_window_geometry(31));
    auto main = harness.backend->window("orlo");
    main->size = {1000, 700};  // not saved: only the closing window is
    auto settings = open(harness, "extension-settings");
    settings->size = {640, 480};
    // Saving only the settings window writes its size and leaves orlo's entry at 900 by 600.
    ASSERT_TRUE(harness.app->save_window_geometry(settings, 31));
    auto popup = open(harness, "orlo-popup-2");
    // A filtered window saved alone adds nothing to the file.
    ASSERT_TRUE(harness.app->save_window_geometry(popup, 31));
    auto state =
        std::static_pointer_cast<FileGeometryStore>(harness.app->try_state<GeometryStore>())
            ->load();
    EXPECT_FALSE(state.contains("orlo-popup-2"));
  }
  auto harness = start(kAllButVisible);
  EXPECT_EQ(open(harness, "extension-settings")->size, (Size{640, 480}));
  EXPECT_EQ(open(harness, "orlo")->size, (Size{900, 600}));
}

TEST_F(GeometryStoreTest, UnwritableFolderIsAnError) {
  // A file where the application folder should be.
  std::ofstream(root_ + "/dev.orlo.test") << "x";
  auto harness = start(kAllButVisible);
  open(harness, "orlo");
  // The store cannot create its folder where a file stands, so the save reports failure.
  EXPECT_FALSE(harness.app->save_window_geometry(31).ok());
}

TEST(GeometryStorePlugin, SaveWithoutTheStoreIsAnError) {
  // No plugin was initialised, so there is no store to save into.
  auto harness = fake::make_fake_app();
  EXPECT_FALSE(harness.app->save_window_geometry(31).ok());
}
