// A command call from a page, as the shell hands it to the program's dispatcher.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "shell/json.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace orlo::shell {

class App;

// Sends exactly one answer to the calling page; later answers are dropped. Copies share the
// once-flag, so a responder may travel into a task.
class Responder {
 public:
  using Sink = std::function<void(Result<Json>)>;
  Responder() = default;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void respond(Result<Json> answer) const {
    if (!state_ || state_->answered.exchange(true)) return;
    if (state_->sink) state_->sink(std::move(answer));
  }
  bool answered() const { return state_ && state_->answered.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

// Where a call came from, as the channel proves it (not as the page claims).
struct CallOrigin {
  std::string url;  // the calling frame's address
  bool is_main_frame = true;
};

struct CommandCall {
  std::string name;
  Json args = Json::object();
  WindowHandle window;  // the calling window and its web view
  std::shared_ptr<App> app;
  Responder responder;
  CallOrigin origin;  // the calling document, as the channel proves it
};

// The largest arguments a page may send with one call, as JSON text. The largest real ones are a
// notification's body and icon address; more than this is no command's argument.
inline constexpr size_t kMaxCallArgumentsBytes = size_t{4} << 20;

}  // namespace orlo::shell
