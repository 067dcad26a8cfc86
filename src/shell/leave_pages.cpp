/*
 * Runs one round of beforeunload questions over all windows, one at a time, on the UI thread.
 * leave_pages_then copies the window list into a shared Round. ask_next advances through that list
 * from each page's answer callback. It calls `then` after the last window and ends the round
 * without calling it when a page refuses.
 */
#include "shell/leave_pages.hpp"

#include <memory>
#include <vector>

#include "shell/page_leaving.hpp"

namespace orlo::shell {

namespace {

// Whether a round of asking is under way. UI thread only.
struct LeavingPages {
  bool asking = false;
};

struct Round {
  std::vector<WindowHandle> windows;
  size_t next = 0;
  std::function<void()> then;
  std::shared_ptr<LeavingPages> state;
};

void ask_next(const std::shared_ptr<Round>& round) {
  if (round->next == round->windows.size()) {
    round->state->asking = false;
    round->then();
    return;
  }
  const WindowHandle window = round->windows[round->next++];
  auto* page = dynamic_cast<PageLeaving*>(window.get());
  if (!page) {
    ask_next(round);  // a window without a page has nothing to lose
    return;
  }
  // The callback keeps the round alive. A refusal clears the flag without running then, so a later
  // request can start a new round.
  page->ask_page_to_leave([round, window](bool leave) {
    if (!leave) {
      round->state->asking = false;
      return;
    }
    ask_next(round);
  });
}

}  // namespace

void leave_pages_then(App& app, std::function<void()> then) {
  if (!app.is_ui_thread()) {
    app.post_to_ui_thread(
        [app = app.handle(), then = std::move(then)] { leave_pages_then(*app, then); });
    return;
  }
  app.manage(std::make_shared<LeavingPages>());
  auto state = app.try_state<LeavingPages>();
  if (state->asking) return;
  state->asking = true;
  auto round = std::make_shared<Round>(Round{app.list_windows(), 0, std::move(then), state});
  ask_next(round);
}

}  // namespace orlo::shell
