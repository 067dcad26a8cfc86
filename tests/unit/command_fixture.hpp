// A fake application with the program's shared state and three windows, and a way to send a
// command through the dispatcher and see its answer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/invoke/dispatch.hpp"
#include "app/state.hpp"
#include "shell/fake/fake_backend.hpp"

namespace orlo::testing {

// The answer to one command: handled is dispatch_command's return value, result holds the last
// value passed to the responder, and answers counts how many times the responder ran.
struct Answer {
  bool handled = false;
  std::optional<shell::Result<shell::Json>> result;  // none: not answered
  int answers = 0;

  // False when the command was never answered, or when it was answered with an error or a non-null
  // value.
  bool ok_null() const { return result && result->ok() && result->value().is_null(); }
  // The empty string stands for both success and no answer, so an empty result alone does not
  // prove the command ran.
  std::string error() const { return result && !result->ok() ? result->error().text : ""; }
};

class CommandFixture : public ::testing::Test {
 protected:
  // Builds the fake app and registers a MultiWindowState holding one web window config, then a
  // LastDownload. It then builds three windows, so commands that look up app state find it.
  void SetUp() override {
    auto fake = shell::fake::make_fake_app();
    backend = fake.backend;
    app = fake.app;
    state = std::make_shared<MultiWindowState>();
    WindowConfig main;
    main.url = "https://example.com/app";
    main.url_type = "web";
    state->app_config.windows.push_back(main);
    app->manage(state);
    last_download = std::make_shared<LastDownload>();
    app->manage(last_download);
    // "orlo" is the main window that send and window use by default; the other two are for calls
    // made from other windows.
    for (const char* label : {"orlo", "orlo-1", "orlo-popup-2"}) {
      shell::WindowDescription d;
      d.label = label;
      ASSERT_TRUE(app->build_window(d));
    }
  }

  std::shared_ptr<shell::fake::FakeWindow> window(const std::string& label = "orlo") {
    return backend->window(label);
  }

  // Sends the call and runs whatever it queued.
  Answer send(const std::string& name, shell::Json args = shell::Json::object(),
              const std::string& label = "orlo") {
    auto answer = std::make_shared<Answer>();
    // The responder holds its own shared_ptr to the answer, so the answer stays alive if a reply
    // arrives later during drain.
    shell::CommandCall call{name, std::move(args), app->find_window(label), app,
                            shell::Responder([answer](shell::Result<shell::Json> r) {
                              ++answer->answers;
                              answer->result = std::move(r);
                            })};
    answer->handled = dispatch_command(call);
    // Runs queued work, so commands that reply asynchronously have answered before the copy below
    // is taken.
    backend->drain();
    return *answer;
  }

  shell::fake::FakeBackend* backend = nullptr;
  shell::AppHandle app;
  std::shared_ptr<MultiWindowState> state;
  std::shared_ptr<LastDownload> last_download;
};

}  // namespace orlo::testing
