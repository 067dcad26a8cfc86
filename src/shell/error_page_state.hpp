// The program's own error page in a view, from the request to show it until a page replaces it:
// the address it stands for, whether its own load has committed yet, and a load of that address
// the user asked for before it had.
//
// A load asked for while the error page's own load is still on its way waits for that load to
// commit: the engine may let the error page, requested first, win over a later load of the same
// address (seen when a renderer is started again for the error page), and the user's key would be
// lost. A second request before the commit loads at once, so that keys never stop working should
// the error page's load never commit.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace orlo::shell {

class ErrorPageState {
 public:
  // The error page for `address` is requested.
  void requested(std::string address) {
    address_ = std::move(address);
    loading_ = true;
    load_when_shown_ = false;
  }

  // The user asks for the address again: true when it is to be loaded now.
  bool load_asked() {
    if (!address_) return false;
    if (!loading_) return true;
    if (!load_when_shown_) {
      load_when_shown_ = true;
      return false;
    }
    load_when_shown_ = false;
    return true;
  }

  // The main frame committed a load: the error page's own, or one that replaces it. True when
  // the address is to be loaded now, asked for while the error page was on its way.
  bool committed() {
    if (std::exchange(loading_, false)) return std::exchange(load_when_shown_, false);
    address_.reset();
    load_when_shown_ = false;
    return false;
  }

  // The address the error page stands for, while one is requested or on show.
  const std::optional<std::string>& address() const { return address_; }
  // Whether the error page's own load has not committed yet.
  bool loading() const { return loading_; }

 private:
  std::optional<std::string> address_;
  bool loading_ = false;
  bool load_when_shown_ = false;
};

}  // namespace orlo::shell
