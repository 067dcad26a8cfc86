// download_file against `curl` on loopback, files served from memory by an in-process server
// and fetched by both into the same folder:
//   - one large file: both throughputs and their ratio (target: at least 1.0);
//   - ten files of 100 MiB at once, download_file ten times side by side against
//     `curl --parallel`: the aggregate throughputs and their ratio (target: at least 0.9);
// and the process's RSS growth while downloading (target: below 32 MiB).
//
//   orlo_bench_download [single file size in MiB, default 1024] [runs, default 6] [parent
//   folder, default the temporary folder; a tmpfs such as /dev/shm takes the disk's write-back
//   out of the comparison]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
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

// Runs curl with the arguments; the elapsed seconds, or -1 when it failed.
double run_curl(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"curl", "-s", "-f"};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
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

constexpr int kParallel = 10;
constexpr size_t kParallelMiB = 100;

struct Figures {
  std::vector<double> ours, curl;
  long worst_rss = 0;
};

// Takes turns going first, so that neither always meets the other's write-back; each
// measurement starts with nothing left to write back from the one before.
bool measure(int runs, const char* what, Figures& figures, const std::function<bool()>& ours,
             const std::function<bool()>& curl, double& ours_s, double& curl_s, long& growth) {
  for (int run = 0; run < runs; ++run) {
    auto time_ours = [&] {
      ::sync();
      RssWatch watch;
      const auto start = Clock::now();
      const bool ok = ours();
      ours_s = seconds_since(start);
      growth = watch.stop();
      return ok;
    };
    auto time_curl = [&] {
      ::sync();
      const bool ok = curl();
      return ok;
    };
    const bool ok = run % 2 == 0 ? time_ours() && time_curl() : time_curl() && time_ours();
    if (!ok) return false;
    std::printf("%s run %d: download_file %.3f s, curl %.3f s, RSS growth %.1f MiB\n", what,
                run + 1, ours_s, curl_s, growth / 1048576.0);
    figures.ours.push_back(ours_s);
    figures.curl.push_back(curl_s);
    figures.worst_rss = std::max(figures.worst_rss, growth);
  }
  return true;
}

void report(const char* what, double mib, const Figures& figures, double target) {
  // Medians: write-back to disk makes single runs noisy.
  const double ours_rate = mib / median(figures.ours);
  const double curl_rate = mib / median(figures.curl);
  std::printf("%s download_file: %.0f MiB/s\n", what, ours_rate);
  std::printf("%s curl:          %.0f MiB/s\n", what, curl_rate);
  std::printf("%s ratio:         %.2fx (target >= %.1fx)\n", what, ours_rate / curl_rate, target);
  std::printf("%s RSS growth:    %.1f MiB at most (target < 32 MiB)\n", what,
              figures.worst_rss / 1048576.0);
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
        const size_t length = request.target == "/small"            ? block.size()
                              : request.target.starts_with("/part") ? kParallelMiB << 20
                                                                    : size;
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

  double ours_s = 0, curl_s = 0;
  long growth = 0;
  Figures single;
  auto single_ours = [&] {
    auto saved = orlo::download_file(window, *fake.app, params);
    if (!saved || fs::file_size(folder / "bench.bin") != size) {
      std::fprintf(stderr, "download_file failed: %s\n",
                   saved ? "wrong size" : saved.error().text.c_str());
      return false;
    }
    fs::remove(folder / "bench.bin");
    return true;
  };
  auto single_curl = [&] {
    curl_s = run_curl({"-o", (folder / "curl.bin").string(), params.url});
    if (curl_s < 0) return std::fprintf(stderr, "curl failed\n"), false;
    fs::remove(folder / "curl.bin");
    return true;
  };
  if (!measure(runs, "single", single, single_ours, single_curl, ours_s, curl_s, growth)) return 1;

  Figures parallel;
  auto parallel_ours = [&] {
    std::vector<std::future<orlo::shell::Status>> answers;
    for (int i = 0; i < kParallel; ++i) {
      auto answer = std::make_shared<std::promise<orlo::shell::Status>>();
      answers.push_back(answer->get_future());
      orlo::DownloadFileParams part = params;
      part.url = server.url("/part" + std::to_string(i));
      part.filename = "part" + std::to_string(i) + ".bin";
      orlo::start_download_file(window, *fake.app, part, [answer](orlo::shell::Status status) {
        answer->set_value(std::move(status));
      });
    }
    bool ok = true;
    for (auto& answer : answers) {
      auto saved = answer.get();
      if (!saved) std::fprintf(stderr, "download_file failed: %s\n", saved.error().text.c_str());
      ok = ok && saved;
    }
    for (int i = 0; i < kParallel; ++i) {
      const fs::path file = folder / ("part" + std::to_string(i) + ".bin");
      ok = ok && fs::file_size(file) == kParallelMiB << 20;
      fs::remove(file);
    }
    return ok;
  };
  auto parallel_curl = [&] {
    std::vector<std::string> args = {"--no-progress-meter", "--parallel", "--parallel-max",
                                     std::to_string(kParallel)};
    for (int i = 0; i < kParallel; ++i) {
      args.push_back("-o");
      args.push_back((folder / ("curl" + std::to_string(i) + ".bin")).string());
      args.push_back(server.url("/part" + std::to_string(i)));
    }
    curl_s = run_curl(args);
    if (curl_s < 0) return std::fprintf(stderr, "curl failed\n"), false;
    for (int i = 0; i < kParallel; ++i) fs::remove(folder / ("curl" + std::to_string(i) + ".bin"));
    return true;
  };
  if (!measure(runs, "parallel", parallel, parallel_ours, parallel_curl, ours_s, curl_s, growth))
    return 1;
  fs::remove_all(folder);

  report("single", static_cast<double>(mib), single, 1.0);
  report("parallel", static_cast<double>(kParallel * kParallelMiB), parallel, 0.9);
  return 0;
}
