// A window whose page has its say before it is left (its beforeunload).
#pragma once

#include <functional>

namespace orlo::shell {

class PageLeaving {
 public:
  virtual ~PageLeaving() = default;
  // `answer` gets true when the page may go (it has nothing to keep, the user chose to leave,
  // or it did not answer within a few seconds), false when the user chose to stay. Called on
  // the UI thread, once.
  virtual void ask_page_to_leave(std::function<void(bool leave)> answer) = 0;
};

}  // namespace orlo::shell
