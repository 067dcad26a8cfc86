/*
 * Checks App over fake backends: shared state stored once per type, timers driven by the backend's
 * clock, the window list and its close hook, and the once-only Responder. The hand-over tests
 * subclass FakeBackend so App sees every caller as off the UI thread, with posted work either held
 * in a list or started on a thread of its own; they pin down how run_on_ui_thread treats its time
 * limit. The last test holds window creation open to show that a label stays reserved, and can be
 * waited for, while its window is built.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/fake/fake_backend.hpp"

using namespace orlo::shell;
using namespace std::chrono_literals;

TEST(FakeApp, SharedStateIsStoredOnceByType) {
  auto [backend, app] = fake::make_fake_app();
  EXPECT_EQ(app->try_state<int>(), nullptr);
  EXPECT_TRUE(app->manage(std::make_shared<int>(7)));
  // A second manage of the same type is refused and the first value, 7, is kept.
  EXPECT_FALSE(app->manage(std::make_shared<int>(8)));
  EXPECT_EQ(*app->try_state<int>(), 7);
}

TEST(FakeApp, TimersFireInOrderWhenTheClockAdvances) {
  auto [backend, app] = fake::make_fake_app();
  std::vector<int> fired;
  std::vector<Instant> seen;
  const Instant start = app->now();
  app->spawn_task_after(3s, [&] {
    fired.push_back(3);
    seen.push_back(app->now());
  });
  app->spawn_task_after(1s, [&] {
    fired.push_back(1);
    seen.push_back(app->now());
  });
  app->spawn_task([&] { fired.push_back(0); });
  // drain runs the plain task without moving the clock, so neither timer has fired yet.
  backend->drain();
  EXPECT_EQ(fired, std::vector<int>{0});
  backend->advance(2s);
  EXPECT_EQ(fired, (std::vector<int>{0, 1}));
  backend->advance(1s);
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 3}));
  // Advancing 2 s fires the 1 s timer, which saw now() at start plus 1 s, not plus 2 s: each timer
  // sees the clock at its own deadline, and they fire in deadline order, not scheduling order.
  EXPECT_EQ(seen[0] - start, 1s);
  EXPECT_EQ(seen[1] - start, 3s);
}

TEST(FakeApp, WindowsAreListedInCreationOrderAndForgottenWhenClosed) {
  auto [backend, app] = fake::make_fake_app();
  for (auto label : {"orlo", "orlo-1", "orlo-popup-2"}) {
    WindowDescription d;
    d.label = label;
    ASSERT_TRUE(app->build_window(d).ok());
  }
  WindowDescription dup;
  dup.label = "orlo";
  EXPECT_FALSE(app->build_window(dup).ok());
  auto labels = [&] {
    std::vector<std::string> out;
    for (auto& w : app->list_windows()) out.push_back(w->label());
    return out;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"orlo", "orlo-1", "orlo-popup-2"}));
  backend->window("orlo-1")->request_close();
  EXPECT_EQ(labels(), (std::vector<std::string>{"orlo", "orlo-popup-2"}));
}

TEST(FakeApp, CloseRequestCanBeCancelledByTheWindowHook) {
  auto [backend, app] = fake::make_fake_app();
  app->window_event_hook = [](App&, const WindowHandle& w, const WindowEvent& e) {
    // prevent_close on CloseRequested keeps the window listed, where the previous test's
    // request_close removed it.
    if (e.kind == WindowEventKind::CloseRequested && w->label() == "orlo") e.prevent_close();
  };
  WindowDescription d;
  d.label = "orlo";
  ASSERT_TRUE(app->build_window(d).ok());
  backend->window("orlo")->request_close();
  EXPECT_NE(app->find_window("orlo"), nullptr);
}

TEST(FakeApp, ResponderAnswersOnce) {
  int answers = 0;
  Responder r([&](Result<Json>) { ++answers; });
  // The copy shares the answered state with r, so the second respond is dropped and the callback
  // runs once.
  Responder copy = r;
  r.respond(Json(1));
  copy.respond(Json(2));
  EXPECT_EQ(answers, 1);
}

namespace {

// A backend whose UI thread is not the test's: what is posted waits until the test hands it
// on, or runs on a thread of its own that has begun the work by the time `post` returns.
class HandOverBackend : public fake::FakeBackend {
 public:
  // Always false, so App hands run_on_ui_thread's work to post instead of running it on the
  // caller.
  bool is_ui_thread() const override { return false; }
  void post(std::function<void()> closure) override {
    if (!run_at_once) {
      held.push_back(std::move(closure));
      return;
    }
    runner = std::thread(std::move(closure));
    // post returns only once the work has begun, because the work sets started first; this gives
    // the test a moment when the work is running but unfinished.
    started.get_future().wait();
  }
  bool run_at_once = false;
  std::vector<std::function<void()>> held;
  std::thread runner;
  std::promise<void> started;  // set by the test's work once it runs
};

}  // namespace

TEST(UiThreadHandOver, WorkNotTakenUpInTimeIsCalledOffAndNeverRuns) {
  auto backend = std::make_unique<HandOverBackend>();
  auto* hand = backend.get();
  auto app = std::make_shared<App>(std::move(backend), Context{});
  auto ran = std::make_shared<bool>(false);
  // With a 0 ms limit and the closure only held, the call returns an error before the work has
  // run.
  auto answer = app->run_on_ui_thread<Result<int>>(
      [ran] {
        *ran = true;
        return 7;
      },
      0ms);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "the UI thread did not answer");
  ASSERT_EQ(hand->held.size(), 1u);
  hand->held.front()();  // the UI thread comes back to it late
  // Once the caller has given up, running the handed-over closure late does not call the work.
  EXPECT_FALSE(*ran);
}

TEST(UiThreadHandOver, WorkThatHasBegunIsWaitedForPastTheLimit) {
  auto backend = std::make_unique<HandOverBackend>();
  auto* hand = backend.get();
  hand->run_at_once = true;
  auto app = std::make_shared<App>(std::move(backend), Context{});
  std::promise<void> release;
  auto released = release.get_future().share();
  // run_on_ui_thread blocks until the work returns, so it runs on another thread while the test
  // checks that it is still waiting.
  auto answer = std::async(std::launch::async, [&] {
    return app->run_on_ui_thread<Result<int>>(
        [hand, released] {
          hand->started.set_value();
          released.wait();
          return 7;
        },
        0ms);
  });
  // Still waiting although the 0 ms limit has passed, because the work had begun by the time post
  // returned.
  EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout);
  release.set_value();
  auto result = answer.get();
  // The runner must be joined before the backend's std::thread is destroyed, since destroying a
  // joinable std::thread terminates the process.
  hand->runner.join();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, 7);
}

namespace {

// Window creation that waits until the test lets it finish; `ui` is the UI thread.
class SlowCreateBackend : public fake::FakeBackend {
 public:
  bool is_ui_thread() const override { return std::this_thread::get_id() == ui; }
  // Signals creating, then blocks until finish is set, holding build_window inside creation with
  // its label taken.
  Result<WindowHandle> create_window(App& app, const WindowDescription& description) override {
    creating.set_value();
    finish.get_future().wait();
    return FakeBackend::create_window(app, description);
  }
  std::promise<void> creating, finish;
  std::thread::id ui;
};

}  // namespace

TEST(WindowLabels, ALabelIsReservedWhileItsWindowIsBuilt) {
  auto backend = std::make_unique<SlowCreateBackend>();
  auto* slow = backend.get();
  auto app = std::make_shared<App>(std::move(backend), Context{});
  WindowDescription d;
  d.label = "extension-settings";
  std::promise<void> go;
  Result<WindowHandle> first = Error("not built");
  std::thread ui_thread([&] {
    go.get_future().wait();
    first = app->build_window(d);
  });
  // ui is set before go is released, so the build thread counts as the UI thread when build_window
  // runs.
  slow->ui = ui_thread.get_id();
  go.set_value();
  slow->creating.get_future().wait();

  // From the test's thread the same label is refused as AlreadyExists while the first build is
  // still creating its window.
  auto second = app->build_window(d);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, ErrorKind::AlreadyExists);
  // Started before creation is let finish; wait_for_window returns the handle the first build
  // produced, and only one window exists afterwards.
  auto waiting = std::async(std::launch::async, [&] { return app->wait_for_window(d.label); });
  slow->finish.set_value();

  ui_thread.join();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(waiting.get(), first.value());
  EXPECT_EQ(app->list_windows().size(), 1u);
}
