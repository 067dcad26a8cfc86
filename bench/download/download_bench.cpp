// download_file against `curl` on loopback: one large file served from memory by an
// in-process server, fetched by both into the same folder. Prints both throughputs, their
// ratio (target: at least 0.9) and the process's RSS growth while downloading (target: below
// 16 MiB).
//
//   orlo_bench_download [size in MiB, default 1024] [runs, default 6] [parent folder, default
//   the temporary folder; a tmpfs such as /dev/shm takes the disk's write-back out of the
//   comparison]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/downloads/download_file.hpp"
#include "app/state.hpp"
#include "http_test_server.hpp"
#include "shell/fake/fake_backend.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

long rss_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Samples the resident size until stopped; keeps the largest.
class RssWatch {
 public:
  RssWatch() : baseline_(rss_bytes()), peak_(baseline_) {
    thread_ = std::thread([this] {
      while (!stop_) {
        peak_ = std::max(peak_.load(), rss_bytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  long stop() {
    stop_ = true;
    thread_.join();
    peak_ = std::max(peak_.load(), rss_bytes());
    return peak_ - baseline_;
  }

 private:
  long baseline_;
  std::atomic<long> peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_curl(const std::string& url, const fs::path& out) {
  const std::string out_text = out.string();
  std::vector<const char*> argv = {"curl",           "-s",        "-f",   "-o",
                                   out_text.c_str(), url.c_str(), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double elapsed = seconds_since(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::stoul(argv[1]) : 1024;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 6;
  const size_t size = mib << 20;

  // One 1 MiB block sent over and over: the server holds no copy of the whole file.
  std::string block(1 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  orlo::testing::HttpTestServer server(
      [&](const orlo::testing::HttpTestRequest& request, orlo::testing::HttpTestConnection& c) {
        const size_t length = request.target == "/small" ? block.size() : size;
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
               "\r\nConnection: close\r\n\r\n");
        for (size_t sent = 0; sent < length; sent += block.size())
          if (!c.send(std::string_view(block).substr(0, std::min(block.size(), length - sent))))
            return;
      });

  const fs::path parent = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
  const fs::path folder = parent / ("orlo-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto fake = orlo::shell::fake::make_fake_app();
  auto state = std::make_shared<orlo::MultiWindowState>();
  state->app_config.download_dir = folder.string();
  fake.app->manage(state);
  orlo::shell::WindowDescription description;
  description.label = "orlo";
  auto window = *fake.app->build_window(description);

  orlo::DownloadFileParams params;
  params.url = server.url("/file.bin");
  params.filename = "bench.bin";
  params.language = "en";

  // Warm-up: builds the shared client (library and TLS set-up) before anything is measured.
  orlo::DownloadFileParams warm = params;
  warm.url = server.url("/small");
  warm.filename = "warm.bin";
  if (auto saved = orlo::download_file(window, *fake.app, warm); !saved) {
    std::fprintf(stderr, "warm-up failed: %s\n", saved.error().text.c_str());
    return 1;
  }

  std::vector<double> all_ours, all_curl;
  long worst_rss = 0;
  // The two take turns going first, so that neither always meets the other's write-back.
  for (int run = 0; run < runs; ++run) {
    double ours = 0, theirs = 0;
    long growth = 0;
    // Each measurement starts with nothing left to write back from the one before.
    auto measure_ours = [&]() -> bool {
      ::sync();
      RssWatch watch;
      const auto start = Clock::now();
      auto saved = orlo::download_file(window, *fake.app, params);
      ours = seconds_since(start);
      growth = watch.stop();
      if (!saved || fs::file_size(folder / "bench.bin") != size) {
        std::fprintf(stderr, "download_file failed: %s\n",
                     saved ? "wrong size" : saved.error().text.c_str());
        return false;
      }
      fs::remove(folder / "bench.bin");
      return true;
    };
    auto measure_curl = [&]() -> bool {
      ::sync();
      theirs = run_curl(params.url, folder / "curl.bin");
      if (theirs < 0) {
        std::fprintf(stderr, "curl failed\n");
        return false;
      }
      fs::remove(folder / "curl.bin");
      return true;
    };
    const bool ok =
        run % 2 == 0 ? measure_ours() && measure_curl() : measure_curl() && measure_ours();
    if (!ok) return 1;
    std::printf("run %d: download_file %.3f s, curl %.3f s, RSS growth %.1f MiB\n", run + 1, ours,
                theirs, growth / 1048576.0);
    all_ours.push_back(ours);
    all_curl.push_back(theirs);
    worst_rss = std::max(worst_rss, growth);
  }
  fs::remove_all(folder);

  // Medians: write-back to disk makes single runs noisy.
  const double ours_rate = static_cast<double>(mib) / median(all_ours);
  const double curl_rate = static_cast<double>(mib) / median(all_curl);
  std::printf("download_file: %.0f MiB/s\n", ours_rate);
  std::printf("curl:          %.0f MiB/s\n", curl_rate);
  std::printf("ratio:         %.2fx (target >= 0.9x)\n", ours_rate / curl_rate);
  std::printf("RSS growth:    %.1f MiB at most (target < 16 MiB)\n", worst_rss / 1048576.0);
  return 0;
}
