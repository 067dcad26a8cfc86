#include "app/downloads/download_handler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/state.hpp"
#include "shell/fake/fake_backend.hpp"

using namespace orlo;
namespace fs = std::filesystem;

class DownloadHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("orlo-dlhandler-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    auto fake = shell::fake::make_fake_app();
    backend_ = fake.backend;
    app_ = fake.app;
    state_ = std::make_shared<MultiWindowState>();
    state_->app_config.download_dir = (root_ / "dl").string();
    app_->manage(state_);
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
    download.handled = true;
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
  window_->native.fail_with = "no download events";
  install_download_handler(*app_, window_, window_->native, std::string("https://site.test/"));
  EXPECT_TRUE(window_->native.download_handlers.empty());
  EXPECT_TRUE(window_->native.navigations.empty());
}

TEST_F(DownloadHandler, SavesUnderAFreeNameInTheDownloadFolder) {
  install_download_handler(*app_, window_, window_->native, std::nullopt);
  fs::create_directories(root_ / "dl");
  std::ofstream(root_ / "dl" / "report.pdf") << "old";

  auto download = start_download("/home/me/.cache/webkit/report.pdf");
  EXPECT_FALSE(download.cancel);
  EXPECT_FALSE(download.handled);  // the view shows its own download interface
  EXPECT_EQ(download.result_file_path, (root_ / "dl" / "report-1.pdf").string());

  const std::pair<std::string, std::string> names[] = {{"", "download"},
                                                       {"/tmp/..", "download"},
                                                       {"/tmp/a.txt/.", "a.txt"},
                                                       {"/x/ b.txt ", "b.txt"}};
  for (const auto& [proposed, name] : names) {
    download = start_download(proposed);
    EXPECT_FALSE(download.cancel) << proposed;
    EXPECT_EQ(download.result_file_path, (root_ / "dl" / name).string()) << proposed;
  }
  // The view's own downloads never become the one reveal_download shows.
  EXPECT_FALSE(app_->try_state<LastDownload>()->path.has_value());
  EXPECT_TRUE(window_->evals.empty());
}

TEST_F(DownloadHandler, AFolderThatCannotBeCreatedCancelsWithAToast) {
  install_download_handler(*app_, window_, window_->native, std::nullopt);
  fs::create_directories(root_);
  std::ofstream(root_ / "file") << "x";
  state_->app_config.download_dir = (root_ / "file" / "dl").string();
  auto download = start_download("/tmp/report.pdf");
  EXPECT_TRUE(download.cancel);
  ASSERT_EQ(window_->evals.size(), 1u);
  // The language comes from the environment here: either text of the CannotSave toast.
  EXPECT_TRUE(window_->evals[0] == "orloToast(\"Cannot save to the download directory~\");" ||
              window_->evals[0] == "orloToast(\"无法保存到下载目录~\");")
      << window_->evals[0];
}

TEST_F(DownloadHandler, NonUtf8DestinationsAreRefused) {
  install_download_handler(*app_, window_, window_->native, std::nullopt);
  auto download = start_download("/tmp/bad\xff.bin");
  EXPECT_TRUE(download.cancel);
  EXPECT_EQ(window_->evals.size(), 1u);
}
