#include <gtest/gtest.h>

#include "shell/fake/fake_backend.hpp"

using namespace orlo::shell;
using namespace std::chrono_literals;

TEST(FakeApp, SharedStateIsStoredOnceByType) {
  auto [backend, app] = fake::make_fake_app();
  EXPECT_EQ(app->try_state<int>(), nullptr);
  EXPECT_TRUE(app->manage(std::make_shared<int>(7)));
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
  backend->drain();
  EXPECT_EQ(fired, std::vector<int>{0});
  backend->advance(2s);
  EXPECT_EQ(fired, (std::vector<int>{0, 1}));
  backend->advance(1s);
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 3}));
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
  Responder copy = r;
  r.respond(Json(1));
  copy.respond(Json(2));
  EXPECT_EQ(answers, 1);
}
