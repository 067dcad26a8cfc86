/*
 * Tests for install_download_handler against a fake backend. SetUp builds one window named "orlo"
 * on a fake app that manages a MultiWindowState and a LastDownload record, with the download
 * folder under a per-process temporary root. start_download then calls the single handler on the
 * window's native view, as the web view would. Each test checks what the handler leaves in the
 * DownloadStarting it was given, which files it moves, which desktop notices it sends and which
 * scripts it evaluates in the page. install_download_handler must run before start_download, since
 * start_download expects exactly one registered handler.
 */
#include "app/downloads/download_handler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/downloads/downloads.hpp"
#include "app/state.hpp"
#include "shell/fake/fake_backend.hpp"

using namespace orlo;
namespace fs = std::filesystem;

class DownloadHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of this binary apart, and remove_all clears anything an
    // earlier aborted run left behind.
    root_ = fs::temp_directory_path() / ("orlo-dlhandler-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    auto fake = shell::fake::make_fake_app();
    backend_ = fake.backend;
    app_ = fake.app;
    state_ = std::make_shared<MultiWindowState>();
    state_->app_config.download_dir = (root_ / "dl").string();
    app_->manage(state_);
    // The test later reads this record back through try_state to see where a finished download was
    // saved.
    app_->manage(std::make_shared<LastDownload>());
    shell::WindowDescription d;
    d.label = "orlo";
    d.start_url = "about:blank";
    ASSERT_TRUE(app_->build_window(d));
    window_ = backend_->window("orlo");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the web view's handler for a download whose proposed path is given.
  shell::DownloadStarting start_download(const std::string& proposed) {
    shell::DownloadStarting download;
    download.result_file_path = proposed;
    // handled starts true so the tests can see the handler clear it when it accepts a download.
    download.handled = true;
    // Exactly one handler must already be registered, which is why each test calls
    // install_download_handler first.
    EXPECT_EQ(window_->native.download_handlers.size(), 1u);
    window_->native.download_handlers.front()(download);
    return download;
  }

  fs::path root_;
  shell::fake::FakeBackend* backend_ = nullptr;
  shell::AppHandle app_;
  std::shared_ptr<MultiWindowState> state_;
  std::shared_ptr<shell::fake::FakeWindow> window_;
};

TEST_F(DownloadHandler, OpensTheDeferredAddressOnlyAfterRegistering) {
  install_download_handler(*app_, window_, window_->native, std::string("https://site.test/"));
  EXPECT_EQ(window_->native.download_handlers.size(), 1u);
  // Registration succeeded, so the deferred address appears as the window's only navigation.
  EXPECT_EQ(window_->native.navigations, std::vector<std::string>{"https://site.test/"});

  // Without a deferred address nothing is opened.
  auto fake = shell::fake::make_fake_app();
  shell::WindowDescription d;
  d.label = "orlo";
  ASSERT_TRUE(fake.app->build_window(d));
  auto other = fake.backend->window("orlo");
  install_download_handler(*fake.app, other, other->native, std::nullopt);
  EXPECT_TRUE(other->native.navigations.empty());
}

TEST_F(DownloadHandler, AFailedRegistrationKeepsTheWindowBlank) {
  // fail_with makes the fake view refuse registration, so neither a handler nor the deferred
  // navigation may appear.
  window_->native.fail_with = "no download events";
  install_download_handler(*app_, window_, window_->native, std::string("https://site.test/"));
  EXPECT_TRUE(window_->native.download_handlers.empty());
  EXPECT_TRUE(window_->native.navigations.empty());
}

TEST_F(DownloadHandler, TheViewWritesATemporaryThatEndsUnderAFreeNameWithTheToasts) {
  install_download_handler(*app_, window_, window_->native, std::nullopt);
  fs::create_directories(root_ / "dl");
  std::ofstream(root_ / "dl" / "report.pdf") << "old";
  const fs::path folder = root_ / "dl";

  // What the view does with the path it is given: the body in a companion file, moved over
  // the (empty) path at the end.
  auto write_as_the_view = [](const std::string& path, const std::string& body) {
    // The empty file at path stands where the view will later move the finished companion file.
    std::ofstream(path).flush();
    std::ofstream(path + ".wkdownload") << body;
  };
  // Only the proposed file name is kept: the temporary is a hidden ".report.pdf." name in the
  // download folder, and because report.pdf already exists the final name becomes report-1.pdf.
  auto download = start_download("/home/me/.cache/webkit/report.pdf");
  EXPECT_FALSE(download.cancel);
  EXPECT_FALSE(download.handled);
  const std::string temp = download.result_file_path;
  EXPECT_EQ(fs::path(temp).parent_path(), folder);
  EXPECT_TRUE(fs::path(temp).filename().string().starts_with(".report.pdf.")) << temp;
  ASSERT_TRUE(download.on_end);
  write_as_the_view(temp, "");
  fs::rename(temp + ".wkdownload", temp);
  std::ofstream(temp) << "new report";
  // A successful end with no error moves the temporary to the first free name and records that
  // path in LastDownload.
  download.on_end({true, false, ""});
  std::ifstream saved(folder / "report-1.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "new report");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(app_->try_state<LastDownload>()->path, (folder / "report-1.pdf").string());

  // A failed one leaves nothing; a cancelled one says nothing.
  for (bool cancelled : {false, true}) {
    download = start_download("/tmp/broken.bin");
    write_as_the_view(download.result_file_path, "part");
    // Both a failure and a cancellation must remove the temporary and its ".wkdownload" companion.
    download.on_end({false, cancelled, "connection reset"});
    EXPECT_FALSE(fs::exists(download.result_file_path));
    EXPECT_FALSE(fs::exists(download.result_file_path + ".wkdownload"));
  }
  // The failed one, not the cancelled one, also sent the desktop's notice.
  const auto& notices = backend_->fake_notifications().shown;
  // Three downloads ended here, but only one notice is sent: success and cancellation send none.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].body == "Download failed: broken.bin" ||
              notices[0].body == "下载失败: broken.bin")
      << notices[0].body;
  // Five scripts in order: a start and a reveal toast for report.pdf, a start and an alert for the
  // failure, and only a start for the cancelled one.
  const std::vector<std::string> english = {
      "window.orloToast(\"Start downloading~\");",
      "window.orloToast(\"Download successful, click to show in folder~\", \"reveal_download\");",
      "window.orloToast(\"Start downloading~\");",
      "window.orloToast(\"Download failed~\", null, \"alert\");",
      "window.orloToast(\"Start downloading~\");"};
  const std::vector<std::string> chinese = {
      "window.orloToast(\"开始下载中~\");",
      "window.orloToast(\"下载成功，点击在文件夹中显示~\", \"reveal_download\");",
      "window.orloToast(\"开始下载中~\");", "window.orloToast(\"下载失败~\", null, \"alert\");",
      "window.orloToast(\"开始下载中~\");"};
  const std::vector<std::string> shown(window_->evals.begin(), window_->evals.end());
  EXPECT_TRUE(shown == english || shown == chinese) << ::testing::PrintToString(shown);

  // The names the view proposes are cleaned like a page's.
  const std::pair<std::string, std::string> names[] = {{"", "download"},
                                                       {"/tmp/..", "download"},
                                                       {"/tmp/a.txt/.", "a.txt"},
                                                       {"/x/ b.txt ", "b.txt"}};
  for (const auto& [proposed, name] : names) {
    download = start_download(proposed);
    EXPECT_FALSE(download.cancel) << proposed;
    EXPECT_TRUE(
        fs::path(download.result_file_path).filename().string().starts_with("." + name + "."))
        << proposed << " " << download.result_file_path;
  }
  // The loop above starts four downloads without calling on_end, and end_downloads runs before
  // TearDown removes the folder.
  end_downloads(*app_);
}

TEST_F(DownloadHandler, AFolderThatCannotBeCreatedCancelsWithAToast) {
  install_download_handler(*app_, window_, window_->native, std::nullopt);
  fs::create_directories(root_);
  std::ofstream(root_ / "file") << "x";
  // A regular file stands where a parent directory is needed, so the download folder cannot be
  // created.
  state_->app_config.download_dir = (root_ / "file" / "dl").string();
  auto download = start_download("/tmp/report.pdf");
  EXPECT_TRUE(download.cancel);
  // The only script is the CannotSave alert; no Started toast comes before it.
  ASSERT_EQ(window_->evals.size(), 1u);
  // The language comes from the environment here: either text of the CannotSave toast.
  EXPECT_TRUE(
      window_->evals[0] ==
          "window.orloToast(\"Cannot save to the download directory~\", null, \"alert\");" ||
      window_->evals[0] == "window.orloToast(\"无法保存到下载目录~\", null, \"alert\");")
      << window_->evals[0];
  // And the desktop's notice, as a failed download_file gives through the page.
  const auto& shown = backend_->fake_notifications().shown;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].title == "Download Error" || shown[0].title == "下载错误") << shown[0].title;
  EXPECT_TRUE(shown[0].body.ends_with("report.pdf")) << shown[0].body;
}

TEST_F(DownloadHandler, NonUtf8DestinationsAreRefused) {
  install_download_handler(*app_, window_, window_->native, std::nullopt);
  // Byte 0xff is not valid UTF-8, so the handler cancels and shows one toast.
  auto download = start_download("/tmp/bad\xff.bin");
  EXPECT_TRUE(download.cancel);
  EXPECT_EQ(window_->evals.size(), 1u);
}
