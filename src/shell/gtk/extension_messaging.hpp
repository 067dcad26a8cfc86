// Messages and ports between an extension's contexts: its pages (background, options,
// settings) and its content scripts in the program's windows. A message goes to every
// receiving context and is answered by the first that answers; a port joins the context that
// opened it with every context that took it, until either side lets go. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo::shell::gtk {

class ExtensionRuntime;
struct ExtensionCaller;

class MessageRouter {
 public:
  using Answer = std::function<void(Result<Json>)>;

  explicit MessageRouter(ExtensionRuntime& runtime) : runtime_(runtime) {}

  // runtime.sendMessage: to the extension's pages, the caller's own document excepted.
  void send_message(const ExtensionCaller& caller, const Json& message, Answer answer);
  // tabs.sendMessage: to the extension's content scripts in one tab (frame: -1 all, 0 main).
  void send_to_tab(const ExtensionCaller& caller, WebKitWebView* tab, int64_t frame,
                   const Json& message, Answer answer);
  // runtime.connect (tab null: to the pages) and tabs.connect. Answers {"receivers": n}.
  void connect(const ExtensionCaller& caller, const std::string& port, const std::string& name,
               WebKitWebView* tab, int64_t frame, Answer answer);
  void post(const ExtensionCaller& caller, const std::string& port, const std::string& side,
            const Json& message);
  void disconnect(const ExtensionCaller& caller, const std::string& port, const std::string& side);
  // A view has gone: its ends of ports let go.
  void view_gone(WebKitWebView* view);

 private:
  struct Port {
    std::string extension_id;
    WebKitWebView* opener = nullptr;
    std::map<WebKitWebView*, size_t> receivers;  // view to the contexts that took the port
    bool connecting = true;
    std::vector<Json> queued;  // the opener's messages sent before the receivers were known
  };

  // Sends the connect event for a port already recorded, and settles it with the answers.
  void open(const ExtensionCaller& caller, const std::string& id, const std::string& name,
            WebKitWebView* tab, int64_t frame, Answer answer);
  void deliver(const ExtensionCaller& caller, std::vector<WebKitWebView*> views, const char* kind,
               int64_t frame, const Json& message, Answer answer);
  void send_to_receivers(const std::string& id, const Port& port, const Json& event);
  void close(const std::string& id, bool opener_side);

  ExtensionRuntime& runtime_;
  std::map<std::string, Port> ports_;
};

}  // namespace orlo::shell::gtk
