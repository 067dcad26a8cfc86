// Web profiles: one WebKit web context per data folder, shared by every window that uses the
// folder, with persistent cookies; private windows share one ephemeral context.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/gref.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orlo::shell {
class App;
}

namespace orlo::shell::gtk {

class ExtensionRuntime;

// The folder of a window's persistent profile: its data folder, or the program's folder under the
// user's data folder.
std::string profile_folder(const WindowDescription& description);

class Profiles {
 public:
  Profiles();
  ~Profiles();
  Profiles(const Profiles&) = delete;
  Profiles& operator=(const Profiles&) = delete;

  // The context for the description's data folder and private mode, made on first use.
  Result<WebKitWebContext*> context_for(App& app, const WindowDescription& description);

  // The extension runtime of a context whose windows enable browser extensions; null otherwise.
  ExtensionRuntime* extensions_of(WebKitWebContext* context) const;

 private:
  void enable_extensions(App& app, WebKitWebContext* context, const WindowDescription& description);

  std::map<std::string, GRef<WebKitWebContext>> contexts_;
  std::map<WebKitWebContext*, std::unique_ptr<ExtensionRuntime>> extensions_;
  // Whether the web processes can be sandboxed here: found out on a thread of its own from the
  // start, and taken by the first context.
  std::future<Status> sandbox_check_;
  bool sandbox_usable_ = false;
};

}  // namespace orlo::shell::gtk
