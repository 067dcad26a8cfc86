#include "lib/tray.hpp"

#include <gtest/gtest.h>

#include "app/window/builder.hpp"
#include "app/window/further_windows.hpp"
#include "shell/ui_language.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;

namespace {
const TrayLabels kEnglish{"New Window", "Hide", "Show", "Quit"};
const TrayLabels kSimplified{"新建窗口", "隐藏", "显示", "退出"};
const TrayLabels kTraditional{"新增視窗", "隱藏", "顯示", "結束"};

// Restores one environment variable when it goes.
class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
  }
  ~EnvVar() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  void set(const char* value) {
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};
}  // namespace

TEST(TrayLabels, ByWindowsLanguageId) {
  struct Case {
    uint16_t langid;
    const TrayLabels& labels;
  } cases[] = {
      {0x0404, kTraditional},                      // Chinese (Taiwan)
      {0x0C04, kTraditional},                      // Chinese (Hong Kong)
      {0x1404, kTraditional},                      // Chinese (Macao)
      {0x0804, kSimplified},                       // Chinese (PRC)
      {0x1004, kSimplified},                       // Chinese (Singapore)
      {0x0004, kSimplified},                       // Chinese, no sub-language
      {0x7C04, kSimplified},                       // Chinese, sub-language 31
      {0x0409, kEnglish},     {0x0411, kEnglish},  // Japanese
      {0x0000, kEnglish},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_labels_for_language(c.langid), c.labels) << c.langid;
}

TEST(TrayLabels, FollowTheLocaleVariables) {
  EnvVar all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
  all.set(nullptr);
  messages.set(nullptr);
  lang.set("zh_HK.UTF-8");
  EXPECT_EQ(tray_labels_for_language(shell::user_default_ui_language()), kTraditional);
  messages.set("zh_SG");
  EXPECT_EQ(tray_labels_for_language(shell::user_default_ui_language()), kSimplified);
  all.set("de_DE.UTF-8");
  EXPECT_EQ(tray_labels_for_language(shell::user_default_ui_language()), kEnglish);
}

TEST(TrayImage, ARelativePathIsBesideTheExecutable) {
  const shell::Result<std::string> executable = std::string("/opt/halvek/bin/orlo-halvek");
  EXPECT_EQ(tray_image_path("png/halvek_256.ico", executable),
            "/opt/halvek/bin/png/halvek_256.ico");
  EXPECT_EQ(tray_image_path("/usr/share/halvek.png", executable), "/usr/share/halvek.png");
  EXPECT_EQ(tray_image_path("png/halvek_256.ico", shell::Error("no /proc")), "png/halvek_256.ico");
}

TEST(TrayMenu, ThreeItemsOrFourWithFurtherWindows) {
  auto ids = [](const shell::Menu& m) {
    std::vector<std::string> out;
    for (const auto& i : m.items) {
      EXPECT_TRUE(i.enabled);
      EXPECT_FALSE(i.accelerator);
      out.push_back(i.id);
    }
    return out;
  };
  EXPECT_EQ(ids(tray_menu(kEnglish, false)),
            (std::vector<std::string>{"hide_app", "show_app", "quit"}));
  auto four = tray_menu(kTraditional, true);
  EXPECT_EQ(ids(four),
            (std::vector<std::string>{"tray_new_window", "hide_app", "show_app", "quit"}));
  EXPECT_EQ(four.items[0].label, "新增視窗");
  EXPECT_EQ(four.items[3].label, "結束");
}

class TrayEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    set_window_thread_starter([](std::function<void()> body) { body(); });
    store_multi_window_state(app, app_config(), shell_config());
    ASSERT_TRUE(open_configured_window(app, app_config(), shell_config(), "orlo").ok());
    main = backend.window("orlo");
  }
  void TearDown() override { set_window_thread_starter(nullptr); }

  TempHome home;
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
  shell::fake::FakeBackend& backend = *fake.backend;
  shell::App& app = *fake.app;
  std::shared_ptr<shell::fake::FakeWindow> main;
  MainWindowShown shown = new_flag();
};

TEST_F(TrayEvents, MenuItems) {
  on_tray_menu_event(shown, false, app, "tray_new_window");
  EXPECT_NE(backend.window("orlo-1"), nullptr);
  EXPECT_FALSE(*shown);

  on_tray_menu_event(shown, false, app, "show_app");
  EXPECT_TRUE(*shown);
  EXPECT_TRUE(main->visible && backend.window("orlo-1")->visible);
  EXPECT_TRUE(main->focused);

  on_tray_menu_event(shown, false, app, "Hide_app");  // ids are exact
  EXPECT_TRUE(main->visible);
  on_tray_menu_event(shown, false, app, "hide_app");
  EXPECT_FALSE(main->visible || backend.window("orlo-1")->visible);
}

TEST_F(TrayEvents, QuitExitsWithZeroEvenWhenTheGeometryCannotBeSaved) {
  on_tray_menu_event(shown, true, app, "quit");
  backend.drain();
  EXPECT_EQ(backend.exit_code, 0);
  EXPECT_FALSE(*shown);
}

TEST_F(TrayEvents, QuitSavesVisibilityAndFullScreenOnlyWhenConfigured) {
  struct RecordingStore : shell::GeometryStore {
    std::vector<uint32_t> saved;
    shell::Status save(shell::App&, uint32_t flags) override {
      saved.push_back(flags);
      return shell::ok();
    }
  };
  auto store = std::make_shared<RecordingStore>();
  app.manage<shell::GeometryStore>(store);
  on_tray_menu_event(shown, false, app, "quit");
  on_tray_menu_event(shown, true, app, "quit");
  EXPECT_EQ(store->saved, (std::vector<uint32_t>{31, 63}));
}

TEST_F(TrayEvents, OnlyAReleasedLeftClickToggles) {
  using shell::MouseButton;
  using shell::MouseButtonState;
  using shell::TrayEventKind;
  const shell::TrayEvent ignored[] = {
      {TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up},
      {TrayEventKind::Click, MouseButton::Middle, MouseButtonState::Up},
      {TrayEventKind::Click, MouseButton::Left, MouseButtonState::Down},
      {TrayEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up},
      {TrayEventKind::Enter, MouseButton::Left, MouseButtonState::Up},
      {TrayEventKind::Move, MouseButton::Left, MouseButtonState::Up},
      {TrayEventKind::Leave, MouseButton::Left, MouseButtonState::Up},
  };
  for (const auto& e : ignored) on_tray_icon_event(shown, app, e);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(*shown);
  const shell::TrayEvent click{TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up};
  on_tray_icon_event(shown, app, click);
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(*shown);
  on_tray_icon_event(shown, app, click);
  EXPECT_FALSE(main->visible);
}
