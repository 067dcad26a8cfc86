// download_file against a local HTTP server: the body runs on the test thread (or on several
// threads at once), the server on its own threads.
#include "app/downloads/download_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "app/downloads/downloads.hpp"
#include "app/downloads/temp_files.hpp"
#include "app/state.hpp"
#include "command_fixture.hpp"
#include "http_test_server.hpp"
#include "shell/fake/fake_backend.hpp"
#include "util/file_names.hpp"

using namespace orlo;
using orlo::testing::HttpTestConnection;
using orlo::testing::HttpTestRequest;
using orlo::testing::HttpTestServer;
namespace fs = std::filesystem;

namespace {

// A fake window that downloads may use from several threads at once; it also records the
// addresses whose cookies were asked for.
class SharedWindow : public shell::fake::FakeWindow {
 public:
  using FakeWindow::FakeWindow;
  // Evaluation is serialized through the mutex, so concurrent downloads append to the recorded
  // evals one at a time.
  shell::Status eval(const std::string& script) override {
    std::lock_guard lock(mutex);
    return FakeWindow::eval(script);
  }
  void cookies_for_url(
      const std::string& url,
      std::function<void(shell::Result<std::vector<shell::Cookie>>)> done) override {
    // Records the address and copies the cookies under the lock, then calls done after releasing
    // it; a callback that evaluates script in this window would otherwise block on the
    // non-recursive mutex still held by its own thread.
    std::vector<shell::Cookie> answer;
    {
      std::lock_guard lock(mutex);
      cookie_urls.push_back(url);
      answer = cookies;
    }
    done(answer);  // as the shell may: from another thread than the caller's
  }
  // A copy of the evaluated scripts, taken under the lock, so a test can read them while transfers
  // still run.
  std::vector<std::string> toasts() {
    std::lock_guard lock(mutex);
    return evals;
  }
  std::mutex mutex;
  std::vector<std::string> cookie_urls;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The byte depends on its position and its 4096-byte block: byte 0 is 'a', byte 1 is 'h' and byte
// 4096 is 'v', so bytes written at the wrong offset compare unequal.
std::string pattern_body(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return body;
}

// The exact English toast scripts; comparing whole scripts also checks the arguments and their
// order.
const std::string kStarted = "window.orloToast(\"Start downloading~\");";
const std::string kSaved =
    "window.orloToast(\"Download successful, click to show in folder~\", \"reveal_download\");";
// Failures are alerts, spoken at once by screen readers.
const std::string kFailed = "window.orloToast(\"Download failed~\", null, \"alert\");";
const std::string kCannotSave =
    "window.orloToast(\"Cannot save to the download directory~\", null, \"alert\");";

}  // namespace

// Each test gets a fresh fake app holding a MultiWindowState whose download folder is
// root_/Downloads (not yet created), a LastDownload record, a thread-safe window labelled orlo
// whose page lies on the test server, and a server whose requests go to handle().
class DownloadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // root_ is per process and removed first, so leftovers from an earlier run cannot change what
    // files() sees.
    root_ = fs::temp_directory_path() / ("orlo-download-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    folder_ = root_ / "Downloads";
    auto fake = shell::fake::make_fake_app();
    backend_ = fake.backend;
    app_ = fake.app;
    state_ = std::make_shared<MultiWindowState>();
    state_->app_config.download_dir = folder_.string();
    app_->manage(state_);
    last_ = std::make_shared<LastDownload>();
    app_->manage(last_);
    shell::WindowDescription d;
    d.label = "orlo";
    window_ = std::make_shared<SharedWindow>(*backend_, *app_, d);
    server_ = std::make_unique<HttpTestServer>(
        [this](const HttpTestRequest& request, HttpTestConnection& connection) {
          handle(request, connection);
        });
    // The page lies on the server's own origin, so same-origin Referer rules apply by default.
    window_->current_url = server_->url("/page");
  }
  void TearDown() override {
    {
      // Releasing before server_.reset() lets handlers waiting in hold() return before the server
      // is destroyed.
      std::lock_guard lock(release_mutex_);
      released_ = true;
    }
    release_.notify_all();
    server_.reset();
    fs::remove_all(root_);
  }

  // Holds a stalled response until the test lets it go (at its end at the latest).
  void hold(std::chrono::seconds at_most = std::chrono::seconds(60)) {
    // Returns once released_ is set or at_most has passed, whichever comes first; the predicate
    // ignores spurious wakeups.
    std::unique_lock lock(release_mutex_);
    release_.wait_for(lock, at_most, [this] { return released_; });
  }

  // The routes every test can use.
  void handle(const HttpTestRequest& request, HttpTestConnection& connection) {
    const std::string& target = request.target;
    if (target == "/file.bin") {
      connection.respond(200, "OK", {{"Content-Type", "application/octet-stream"}}, body_);
    } else if (target.starts_with("/hop/")) {
      // /hop/N redirects N more times, then lands on the file.
      const int left = std::stoi(target.substr(5));
      // /hop/0 is answered in the same request as /file.bin, so /hop/N costs N+1 requests in all;
      // odd counts answer 302 and even ones 307.
      if (left == 0) return handle({request.method, "/file.bin", request.headers}, connection);
      connection.respond(left % 2 ? 302 : 307, left % 2 ? "Found" : "Temporary Redirect",
                         {{"Location", "/hop/" + std::to_string(left - 1)}});
    } else if (target == "/to-ftp") {
      // A redirect to a scheme other than HTTP(S).
      connection.respond(301, "Moved Permanently", {{"Location", "ftp://127.0.0.1/file.bin"}});
    } else if (target == "/bad-location") {
      // A Location with bytes the client cannot convert to text.
      connection.respond(302, "Found", {{"Location", "/caf\xc3\xa9"}});
    } else if (target == "/no-location") {
      connection.respond(302, "Found");
    } else if (target == "/missing") {
      connection.respond(404, "Not Found", {}, "nothing here");
    } else if (target == "/odd-status") {
      connection.respond(599, "Whatever");
    } else if (target == "/empty") {
      connection.respond(204, "No Content");
    } else if (target == "/broken") {
      // Promises 1000000 bytes but sends only 300000 before the connection closes, so the body
      // ends short.
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
      connection.send(std::string(300000, 'x'));  // then the connection closes
    } else if (target == "/slow") {
      // A chunked body of five 6-byte chunks sent 40 ms apart, then the zero-length closing chunk.
      connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        connection.send("6\r\nslow-" + std::to_string(i) + "\r\n");
      }
      connection.send("0\r\n\r\n");
    } else if (target == "/stall") {
      // Part of the body, then nothing until the test ends.
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
      connection.send(std::string(300000, 's'));
      // Keeps the connection open with the body incomplete until the test releases it.
      hold();
    } else if (target == "/stall-head") {
      hold();  // not even a response head
    } else if (target.starts_with("/named/")) {
      // The name comes only from the response.
      connection.respond(
          200, "OK",
          {{"Content-Disposition", target.substr(7) == "star"
                                       ? "attachment; filename=\"plain.txt\"; "
                                         "filename*=UTF-8''Q3%20%E2%82%AC%20report.xlsx"
                                       : "ATTACHMENT; filename=\"../Q3 report.xlsx\""}},
          body_);
    } else if (target == "/cross") {
      // To another origin (another host name for the same server).
      connection.respond(
          302, "Found",
          {{"Location", "http://localhost:" + std::to_string(server_->port()) + "/file.bin"}});
    } else {
      connection.respond(500, "Internal Server Error");
    }
  }

  // The default request: the given path on the test server, the file name the page proposes, and
  // English toasts.
  DownloadFileParams params(const std::string& path, const std::string& filename = "report.pdf") {
    DownloadFileParams p;
    p.url = server_->url(path);
    p.filename = filename;
    p.language = "en-US";
    return p;
  }

  shell::Status download(const DownloadFileParams& p) { return download_file(window_, *app_, p); }

  // Sorted names in the download folder, or none while the folder does not exist, so assertions
  // can compare whole lists.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    if (!fs::exists(folder_)) return names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_, folder_;
  shell::fake::FakeBackend* backend_ = nullptr;
  shell::AppHandle app_;
  std::shared_ptr<MultiWindowState> state_;
  std::shared_ptr<LastDownload> last_;
  std::shared_ptr<SharedWindow> window_;
  std::unique_ptr<HttpTestServer> server_;
  // 3 MiB plus 17 bytes, 3145745 in all, an odd size.
  std::string body_ = pattern_body(3 * 1024 * 1024 + 17);
  // The gate for stalled routes; TearDown sets released_ and wakes every waiter.
  std::mutex release_mutex_;
  std::condition_variable release_;
  bool released_ = false;
};

TEST_F(DownloadFile, SavesTheFileWithCookiesUserAgentAndReferer) {
  window_->cookies = {{"session", "abc"}, {"theme", "dark"}};
  // The page's name has a folder part and outer spaces; only report.pdf is saved.
  auto p = params("/file.bin", "dir/ report.pdf ");
  p.user_agent = "TestAgent/1.0";
  p.page_url = server_->url("/page?x=1#frag");
  auto saved = download(p);
  ASSERT_TRUE(saved) << saved.error().text;

  EXPECT_EQ(files(), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(read_file(folder_ / "report.pdf"), body_);
  EXPECT_EQ(last_->path, (folder_ / "report.pdf").string());
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kSaved}));

  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Cookie"), "session=abc; theme=dark");
  EXPECT_EQ(requests[0].header("User-Agent"), "TestAgent/1.0");
  // The fragment is stripped from the same-origin page address before it is sent as Referer.
  EXPECT_EQ(requests[0].header("Referer"), server_->url("/page?x=1"));
}

TEST_F(DownloadFile, ChineseToastsFollowThePagesLanguage) {
  auto p = params("/file.bin");
  p.language = "zh-CN";
  ASSERT_TRUE(download(p));
  EXPECT_EQ(window_->toasts(),
            (std::vector<std::string>{"window.orloToast(\"开始下载中~\");",
                                      "window.orloToast(\"下载成功，点击在文件夹中显示~\", "
                                      "\"reveal_download\");"}));
}

// An existing report.pdf stays untouched, and the new file takes the first free suffixed name, -1.
TEST_F(DownloadFile, ABusyNameGetsTheNextFreeOne) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "report.pdf") << "old";
  ASSERT_TRUE(download(params("/file.bin")));
  EXPECT_EQ(files(), (std::vector<std::string>{"report-1.pdf", "report.pdf"}));
  EXPECT_EQ(read_file(folder_ / "report.pdf"), "old");
  EXPECT_EQ(last_->path, (folder_ / "report-1.pdf").string());
}

TEST_F(DownloadFile, TenRedirectsAreFollowedAndTheEleventhIsRefused) {
  window_->cookies = {{"c", "1"}};
  // /hop/10 means ten redirects plus one landing response: 11 requests.
  ASSERT_TRUE(download(params("/hop/10")));
  EXPECT_EQ(read_file(folder_ / "report.pdf"), body_);
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 11u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Cookie"), "c=1");  // asked afresh for each hop
  }
  // Cookies are asked for once per request, from the first address through to the last hop.
  EXPECT_EQ(window_->cookie_urls.size(), 11u);
  EXPECT_EQ(window_->cookie_urls.front(), server_->url("/hop/10"));
  EXPECT_EQ(window_->cookie_urls.back(), server_->url("/hop/0"));

  fs::remove_all(folder_);
  window_->evals.clear();
  // /hop/11 needs eleven redirects: ten are followed and the eleventh redirect response ends the
  // transfer, which is again 11 requests.
  auto refused = download(params("/hop/11"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Download exceeded 10 redirects");
  EXPECT_EQ(server_->requests().size(), 11u + 11u);  // the eleventh response is not followed
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kFailed}));
}

TEST_F(DownloadFile, RefererIsReducedAcrossOriginsAndKeptSoOnLaterHops) {
  auto p = params("/cross");
  p.page_url = server_->url("/page/deep?q=1");
  ASSERT_TRUE(download(p));
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Referer"), server_->url("/page/deep?q=1"));
  // The second request goes to localhost, another origin than the page, so Referer is cut to that
  // origin with a root path; the first request, on the page's own origin, carries the full
  // address.
  EXPECT_EQ(requests[1].header("Referer"), server_->url("/"));
  EXPECT_EQ(requests[1].header("Cookie"), std::nullopt);  // no cookies: no header
}

TEST_F(DownloadFile, APageUrlOfAnotherOriginGivesNoReferer) {
  auto p = params("/file.bin");
  p.page_url = "http://elsewhere.test/page";
  // A user agent containing CR LF is dropped whole, so no extra header line reaches the server.
  p.user_agent = "Agent\r\nX-Injected: 1";
  ASSERT_TRUE(download(p));
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Referer"), std::nullopt);
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);  // refused, request still sent
  EXPECT_EQ(requests[0].header("X-Injected"), std::nullopt);
}

TEST_F(DownloadFile, RefusedRedirectsAndStatuses) {
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {"/to-ftp", "Downloads require an HTTP(S) URL"},
      {"/bad-location", "Invalid download redirect: failed to convert header to a str"},
      {"/no-location", "Download failed with HTTP status 302 Found"},
      {"/missing", "Download failed with HTTP status 404 Not Found"},
      {"/odd-status", "Download failed with HTTP status 599 <unknown status code>"},
  };
  // Every case fails after the Started toast with the generic Failed toast and leaves no file; a
  // status with no known reason phrase shows as <unknown status code>.
  for (const auto& c : cases) {
    window_->evals.clear();
    auto failed = download(params(c.path));
    ASSERT_FALSE(failed) << c.path;
    EXPECT_EQ(failed.error().text, c.error);
    EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kFailed})) << c.path;
    EXPECT_TRUE(files().empty()) << c.path;
  }
}

TEST_F(DownloadFile, ANoContentResponseSavesAnEmptyFile) {
  // 204 counts as success with an empty body, so the file is created with zero bytes.
  ASSERT_TRUE(download(params("/empty")));
  EXPECT_EQ(files(), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(fs::file_size(folder_ / "report.pdf"), 0u);
}

TEST_F(DownloadFile, ABodyThatBreaksOffLeavesNoFile) {
  // A body that ends short fails with the client's chunk error, leaves no partial file and records
  // no last download.
  auto failed = download(params("/broken"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text.starts_with("Failed to get chunk: ")) << failed.error().text;
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kFailed}));
  EXPECT_FALSE(last_->path.has_value());
}

TEST_F(DownloadFile, TheBodyGrowsUnderATemporaryNameAndOnlyAWholeFileGetsTheFinalOne) {
  std::promise<shell::Status> answer;
  start_download_file(window_, *app_, params("/stall"),
                      [&](shell::Status status) { answer.set_value(std::move(status)); });
  // The first 300000 bytes are on disk, under a hidden temporary name only.
  std::string temp;
  // Polls for up to 2000 rounds of 10 ms (20 s) until a file holds exactly the 300000 bytes the
  // server sent before stalling.
  for (int i = 0; i < 2000 && temp.empty(); ++i) {
    for (const auto& name : files())
      if (fs::file_size(folder_ / name) == 300000) temp = name;
    if (temp.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(temp.empty()) << "no temporary with the first part of the body";
  // The temporary is hidden: a leading dot, then the final name, then the program's suffix.
  EXPECT_TRUE(temp.starts_with(".report.pdf.") && temp.ends_with(".orlo-part")) << temp;
  EXPECT_EQ(files(), std::vector<std::string>{temp});

  // The program ends: the temporary goes, and the transfer can no longer publish anything.
  end_downloads(*app_);
  // end_downloads removes the temporary at once, while the transfer is still blocked on the
  // server.
  EXPECT_TRUE(files().empty());
  {
    // Only now is the server released; the transfer then fails, and the final file must still not
    // appear.
    std::lock_guard lock(release_mutex_);
    released_ = true;
  }
  release_.notify_all();
  auto status = answer.get_future().get();
  EXPECT_FALSE(status);
  EXPECT_TRUE(files().empty());
}

TEST_F(DownloadFile, TheServersNameWinsOverThePagesGuess) {
  struct Case {
    std::string path, saved;
  };
  const Case cases[] = {
      {"/named/star", "Q3 € report.xlsx"},  // filename* first
      {"/named/upper", "Q3 report.xlsx"},   // any case of the type; cleaned like a page's name
  };
  fs::create_directories(folder_);
  // This file already holds the name that the second case cleans to, without its ../, so that
  // download becomes -1; the page's proposed name is used in neither case.
  std::ofstream(folder_ / "Q3 report.xlsx") << "older";
  for (const auto& c : cases) {
    ASSERT_TRUE(download(params(c.path, "image-2026-01-01.png"))) << c.path;
  }
  EXPECT_EQ(files(),
            (std::vector<std::string>{"Q3 report-1.xlsx", "Q3 report.xlsx", "Q3 € report.xlsx"}));
  EXPECT_EQ(read_file(folder_ / "Q3 report-1.xlsx"), body_);
  EXPECT_EQ(last_->path, (folder_ / "Q3 report-1.xlsx").string());
}

TEST_F(DownloadFile, ASlowBodyArrivesWhole) {
  ASSERT_TRUE(download(params("/slow", "slow.txt")));
  // The five chunks are joined in order with nothing between them.
  EXPECT_EQ(read_file(folder_ / "slow.txt"), "slow-0slow-1slow-2slow-3slow-4");
}

TEST_F(DownloadFile, SimultaneousDownloadsOfOneNameGetTwoFiles) {
  // Both requests are held until both have arrived, so the two downloads overlap.
  std::mutex mutex;
  std::condition_variable arrived;
  int waiting = 0;
  // The fixture's server is replaced with one whose handler holds each request until two have
  // arrived, or until 20 s pass.
  server_.reset();
  server_ =
      std::make_unique<HttpTestServer>([&](const HttpTestRequest&, HttpTestConnection& connection) {
        {
          std::unique_lock lock(mutex);
          ++waiting;
          arrived.notify_all();
          arrived.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= 2; });
        }
        connection.respond(200, "OK", {}, body_);
      });
  shell::Status results[2];
  // Two threads download under the same name; each must end in its own complete file, report.pdf
  // and report-1.pdf.
  std::thread first([&] { results[0] = download(params("/same")); });
  std::thread second([&] { results[1] = download(params("/same")); });
  first.join();
  second.join();
  ASSERT_TRUE(results[0] && results[1]);
  EXPECT_EQ(waiting, 2);
  EXPECT_EQ(files(), (std::vector<std::string>{"report-1.pdf", "report.pdf"}));
  EXPECT_EQ(read_file(folder_ / "report.pdf"), body_);
  EXPECT_EQ(read_file(folder_ / "report-1.pdf"), body_);
}

TEST_F(DownloadFile, EarlyFailuresLeaveOnlyTheFolder) {
  auto p = params("/file.bin");
  p.url = "not a url";
  // An address that cannot be parsed fails with only the Started toast, and the folder has already
  // been created by then.
  auto failed = download(p);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text.starts_with("Invalid URL: ")) << failed.error().text;
  EXPECT_EQ(window_->toasts(), std::vector<std::string>{kStarted});
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_TRUE(files().empty());

  window_->evals.clear();
  p.url = "ftp://127.0.0.1/file.bin";
  // An ftp address gets the generic Failed toast, and no request reaches the server.
  failed = download(p);
  EXPECT_EQ(failed.error().text, "Downloads require an HTTP(S) URL");
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kFailed}));
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(DownloadFile, AnUnusableFolderIsReportedBeforeAnyRequest) {
  state_->app_config.download_dir = "relative/dir";
  // A folder text that cannot be resolved gets the dedicated cannot-save toast and its own error
  // text.
  auto failed = download(params("/file.bin"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Download directory must be an absolute path or ~/path");
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kCannotSave}));
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(DownloadFile, ConnectionRefusedIsTheClientsError) {
  std::string url;
  {
    // A server that is created and destroyed within this scope leaves an address whose port is
    // closed.
    HttpTestServer closed([](const HttpTestRequest&, HttpTestConnection&) {});
    url = closed.url("/file.bin");
  }
  auto p = params("/file.bin");
  p.url = url;
  auto failed = download(p);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().text.empty());
  // The error text comes from the HTTP client rather than from the download's own texts.
  EXPECT_EQ(failed.error().text.find("Download"), std::string::npos) << failed.error().text;
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kFailed}));
}

TEST_F(DownloadFile, ANameLongerThanAFileSystemAllowsIsShortenedKeepingItsExtension) {
  // 300 n's plus .bin are cut to kMaxDownloadNameBytes - 4 n's, so .bin survives and the name is
  // exactly the limit long.
  auto saved = download(params("/file.bin", std::string(300, 'n') + ".bin"));
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(files(),
            std::vector<std::string>{std::string(kMaxDownloadNameBytes - 4, 'n') + ".bin"});
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kSaved}));
}

TEST_F(DownloadFile, AFailedClientBuildIsAnsweredWithItsText) {
  shell::Result<std::shared_ptr<HttpClient>> broken(
      shell::Error("Failed to build download HTTP client: no TLS backend"));
  std::optional<shell::Status> failed;
  // start_download_file_with takes an already built client result; an error is answered
  // synchronously with its text, after the Started and Failed toasts and before any request is
  // made.
  start_download_file_with(broken, window_, *app_, params("/file.bin"),
                           [&](shell::Status status) { failed = std::move(status); });
  ASSERT_TRUE(failed.has_value());  // answered at once
  ASSERT_FALSE(*failed);
  EXPECT_EQ(failed->error().text, "Failed to build download HTTP client: no TLS backend");
  EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kFailed}));
  EXPECT_TRUE(server_->requests().empty());
}

// The stall limit, shortened for the test; the program's is 60 s.
class StalledDownload : public DownloadFile {
 protected:
  void SetUp() override {
    DownloadFile::SetUp();
    // Managed before any download starts, so every transfer in these tests uses the 1 s limit.
    app_->manage(std::make_shared<Downloads>(HttpClient::Options{std::chrono::seconds(1)}));
  }
};

TEST_F(StalledDownload, EndsLikeABrokenBody) {
  for (const char* path : {"/stall", "/stall-head"}) {
    window_->evals.clear();
    // A stall after part of the body and a stall before any response head both end with the
    // client's too-slow error, the Failed toast and no file.
    auto failed = download(params(path));
    ASSERT_FALSE(failed) << path;
    EXPECT_NE(failed.error().text.find("Operation too slow"), std::string::npos)
        << failed.error().text;
    EXPECT_EQ(window_->toasts(), (std::vector<std::string>{kStarted, kFailed})) << path;
    EXPECT_TRUE(files().empty()) << path;
  }
}

TEST_F(DownloadFile, DownloadsRunSideBySideHoweverMany) {
  // Twelve transfers that never finish hold nothing back: a thirteenth arrives whole.
  std::vector<std::future<shell::Status>> stalled;
  for (int i = 0; i < 12; ++i) {
    auto answer = std::make_shared<std::promise<shell::Status>>();
    stalled.push_back(answer->get_future());
    // Each transfer waits in a handler held until release; the callback keeps its promise alive
    // through shared ownership.
    start_download_file(window_, *app_, params("/stall-head", "stalled.bin"),
                        [answer](shell::Status status) { answer->set_value(std::move(status)); });
  }
  ASSERT_TRUE(download(params("/file.bin")));
  EXPECT_EQ(read_file(folder_ / "report.pdf"), body_);
  // None of the stalled transfers has answered yet.
  for (auto& answer : stalled)
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Every Started toast came at once, before any transfer ended.
  auto toasts = window_->toasts();
  ASSERT_GE(toasts.size(), 13u);
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(toasts[i], kStarted) << i;
  // Ends the twelve stalled transfers before the fixture tears down.
  end_downloads(*app_);
}

TEST(DownloadTempFiles, PublishNeverReplacesAndRetriesWhenTheNameIsTakenMeanwhile) {
  const fs::path dir = fs::temp_directory_path() / ("orlo-create-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.txt") << "taken";
  // Temporaries named for this process and the key "key".
  DownloadTempFiles temps(current_download_owner(), "key");
  // Creates a temporary for a.txt, writes the text, finishes it and returns its path, ready for
  // publish.
  auto write = [&](const std::string& text) {
    auto file = temps.create((dir / "a.txt").string());
    EXPECT_TRUE(file) << file.error().text;
    EXPECT_TRUE(file->write_all(text));
    EXPECT_TRUE(file->finish());
    return file->path();
  };
  // A free-name rule that, the first time, still offers the taken name (as when another
  // download takes it between the check and the move).
  int calls = 0;
  auto racing = [&](const std::string& path) {
    return ++calls == 1 ? path : (dir / "a-1.txt").string();
  };
  // publish tries the first choice, finds a.txt taken, asks again and gets a-1.txt: two calls, and
  // the existing file keeps its text.
  auto saved = temps.publish(write("new"), (dir / "a.txt").string(), racing);
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(*saved, (dir / "a-1.txt").string());
  EXPECT_EQ(calls, 2);
  std::ifstream taken(dir / "a.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");

  // A name that never frees up gives up after 100 attempts; the temporary is then discarded.
  calls = 0;
  auto stuck = [&](const std::string& path) {
    ++calls;
    return path;
  };
  const std::string temp = write("stuck");
  auto refused = temps.publish(temp, (dir / "a.txt").string(), stuck);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Failed to create file: no free download filename");
  EXPECT_EQ(calls, 101);  // the first choice, then one more after each of the 100 attempts
  temps.discard(temp);
  EXPECT_FALSE(fs::exists(temp));
  fs::remove_all(dir);
}

TEST(DownloadTempFiles, AStartRemovesOnlyWhatAProcessThatNoLongerRunsLeft) {
  const fs::path dir = fs::temp_directory_path() / ("orlo-stale-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A process that has ended: a child that exits at once.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  const DownloadOwner alive = current_download_owner();
  // The owner of the ended child: its pid with start time 1.
  const DownloadOwner gone{static_cast<uint64_t>(child), 1};
  ::waitpid(child, nullptr, 0);
  // Once waitpid has reaped the child, its pid no longer counts as a running owner.
  ASSERT_FALSE(download_owner_running(gone));
  ASSERT_TRUE(download_owner_running(alive));
  // The same process id with another start time is another process.
  ASSERT_FALSE(download_owner_running({alive.pid, alive.start_time + 1}));

  const std::string key = "this machine";
  const std::string dead = download_temp_name("report.pdf", gone, 1, key);
  const std::string live = download_temp_name("report.pdf", alive, 2, key);
  // A user's own look-alike: the form of a temporary without the program's check.
  const std::string look_alike = ".notes." + std::to_string(child) + "-1-1.orlo-part";
  const std::string elsewhere = download_temp_name("other.pdf", gone, 3, "another machine");
  for (const std::string& name :
       {dead, dead + ".wkdownload", live, live + ".wkdownload", std::string("report.pdf"),
        std::string("notes.wkdownload"), std::string(".hidden.orlo-part"), look_alike, elsewhere})
    std::ofstream(dir / name) << "x";
  // Only temporaries with this key's check whose owner has stopped are removed, with their
  // .wkdownload variant. Live owners, look-alikes without the check, names made with another
  // machine's key and ordinary files all stay.
  remove_stale_download_temps(dir.string(), key);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected{".hidden.orlo-part", live,      live + ".wkdownload",
                                    look_alike,          elsewhere, "notes.wkdownload",
                                    "report.pdf"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  remove_stale_download_temps((dir / "missing").string(), key);  // nothing to do, no failure
  fs::remove_all(dir);
}

using DownloadCommand = orlo::testing::CommandFixture;

TEST_F(DownloadCommand, TheCommandRunsOnTheRuntimeAndAnswersWhenDone) {
  // Without its argument the task answers the shell's error; nothing ran before the runtime.
  shell::CommandCall call{"download_file", shell::Json::object(), app->find_window("orlo"), app,
                          shell::Responder([](shell::Result<shell::Json>) {})};
  // Dispatch accepts the command and returns true without answering; the queued task answers only
  // when the backend drains.
  ASSERT_TRUE(dispatch_command(call));
  EXPECT_FALSE(call.responder.answered());
  backend->drain();
  EXPECT_TRUE(call.responder.answered());
}
