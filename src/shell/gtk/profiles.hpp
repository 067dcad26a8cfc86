// Web profiles: one WebKit web context per data folder, shared by every window that uses the
// folder, with persistent cookies; private windows share one ephemeral context.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "shell/result.hpp"
#include "shell/window.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orlo::shell {
class App;
}

namespace orlo::shell::gtk {

class Profiles {
 public:
  Profiles() = default;
  ~Profiles();
  Profiles(const Profiles&) = delete;
  Profiles& operator=(const Profiles&) = delete;

  // The context for the description's data folder and private mode, made on first use.
  Result<WebKitWebContext*> context_for(App& app, const WindowDescription& description);

 private:
  std::map<std::string, WebKitWebContext*> contexts_;
};

}  // namespace orlo::shell::gtk
