/*
 * Routes extension messages and ports between views through ExtensionRuntime::send_event, whose
 * reply callback brings each view's answer back. A message goes out to a list of views, and a
 * shared counter makes sure the caller is answered once: either with the first response, or after
 * every view has replied. A port is recorded in ports_ as soon as it is asked for and stays
 * connecting until every view has answered the connect event. The opener's posts are queued
 * meanwhile and flushed when the port settles. Posts and disconnects are honoured only from the
 * port's own extension. A port closes, and the other side hears of it, when either side lets go or
 * its view goes.
 */
#include "shell/gtk/extension_messaging.hpp"

#include <memory>

#include "shell/gtk/extension_runtime.hpp"
#include "shell/gtk/web_extension/extension_protocol.hpp"

namespace orlo::shell::gtk {

namespace protocol = extension_protocol;

namespace {

// The answer when no context took a message, both for an empty view list and when every reply
// reported zero receivers.
const char* const kNoReceiver = "Could not establish connection. Receiving end does not exist.";

// The event for the caller's own view leaves out the calling document.
Json for_view(Json event, const ExtensionCaller& caller, WebKitWebView* view) {
  // Only the caller's own view gets the exclusion fields; the frame id and kind name the calling
  // document so that it does not hear its own message.
  if (view == caller.view) {
    event["excludeFrame"] = caller.frame_id;
    event["excludeKind"] = caller.content ? protocol::kContentKind : protocol::kPageKind;
  }
  return event;
}

}  // namespace

// Goes to every view the runtime knows, tabs first and then hidden views, as page-kind events to
// all frames (-1).
void MessageRouter::send_message(const ExtensionCaller& caller, const Json& message,
                                 Answer answer) {
  // The background hears it once it runs, as a browser starts it for a message.
  runtime_.when_background_ready(caller.extension_id, [this, caller, message, answer] {
    deliver(caller, runtime_.views(), protocol::kPageKind, -1, message, answer);
  });
}

// A single tab, content-kind; the frame is passed through as given.
void MessageRouter::send_to_tab(const ExtensionCaller& caller, WebKitWebView* tab, int64_t frame,
                                const Json& message, Answer answer) {
  deliver(caller, {tab}, protocol::kContentKind, frame, message, std::move(answer));
}

void MessageRouter::deliver(const ExtensionCaller& caller, std::vector<WebKitWebView*> views,
                            const char* kind, int64_t frame, const Json& message, Answer answer) {
  // Shared by every reply callback. waiting counts the views that have not yet replied, receivers
  // sums the receivers they report, and answered makes sure the caller's Answer runs only once.
  struct Pending {
    Answer answer;
    size_t waiting;
    size_t receivers = 0;
    bool answered = false;
  };
  // An empty list would never produce a reply, so it is answered here.
  if (views.empty()) {
    answer(Error(kNoReceiver));
    return;
  }
  auto pending = std::make_shared<Pending>(Pending{std::move(answer), views.size()});
  const Json event = {
      {"type", "message"}, {"message", message}, {"sender", runtime_.sender_of(caller)}};
  // Example with three views: A replies {receivers 1}, B replies {}, and C replies {receivers 1,
  // responded, response}. The caller gets C's response. If C had not responded, the third reply
  // would bring waiting to 0 with receivers 2, and the caller would get undefined.
  for (WebKitWebView* view : views) {
    runtime_.send_event(view, caller.extension_id, kind, frame, for_view(event, caller, view),
                        [pending](Json reply) {
                          // Replies that come after the answer, including those that follow a
                          // responder, are dropped.
                          if (pending->answered) return;
                          pending->receivers += reply.value("receivers", size_t(0));
                          if (reply.value("responded", false)) {
                            pending->answered = true;
                            pending->answer(reply.value("response", Json()));
                            return;
                          }
                          // send_event hands a failed send an empty object, so a view that cannot
                          // be reached still counts down here, as a reply with no receivers.
                          if (--pending->waiting > 0) return;
                          pending->answered = true;
                          // Heard but not answered: the sender gets nothing, and no error.
                          if (pending->receivers == 0)
                            pending->answer(Error(kNoReceiver));
                          else
                            pending->answer(Json(Json::value_t::discarded));
                        });
  }
}

// An empty id, or one already in use, is refused. Otherwise the port is recorded at once with
// connecting set, so that posts made before it settles are queued rather than lost.
void MessageRouter::connect(const ExtensionCaller& caller, const std::string& id,
                            const std::string& name, WebKitWebView* tab, int64_t frame,
                            Answer answer) {
  if (id.empty() || ports_.contains(id)) {
    answer(Error("the port cannot be opened"));
    return;
  }
  ports_[id] = Port{caller.extension_id, caller.view, {}, true, {}};
  // If the opener disconnects while the background is loading, the port is erased. Its connect
  // then answers zero receivers without sending any event.
  auto start = [this, caller, id, name, tab, frame, answer] {
    // Let go of by its opener meanwhile.
    if (!ports_.contains(id)) return answer(Json{{"receivers", 0}});
    open(caller, id, name, tab, frame, answer);
  };
  // A port to the pages waits for the background like a message; its messages queue.
  if (tab)
    start();
  else
    runtime_.when_background_ready(caller.extension_id, start);
}

// The connect event goes to the one tab, or to every view when tab is null. waiting counts the
// outstanding replies, and settle acts only when the count reaches zero.
void MessageRouter::open(const ExtensionCaller& caller, const std::string& id,
                         const std::string& name, WebKitWebView* tab, int64_t frame,
                         Answer answer) {
  const std::vector<WebKitWebView*> views =
      tab ? std::vector<WebKitWebView*>{tab} : runtime_.views();
  const char* kind = tab ? protocol::kContentKind : protocol::kPageKind;
  const Json event = {
      {"type", "connect"}, {"port", id}, {"name", name}, {"sender", runtime_.sender_of(caller)}};
  auto waiting = std::make_shared<size_t>(views.size());
  // The port may have been closed while the replies were outstanding; it then answers zero. If the
  // settled port has no receivers it is erased. Otherwise connecting is cleared, the queued posts
  // are sent in their original order, and the caller learns the total.
  auto settle = [this, id, answer](size_t left) {
    if (left > 0) return;
    auto it = ports_.find(id);
    if (it == ports_.end()) return answer(Json{{"receivers", 0}});
    Port& settled = it->second;
    size_t receivers = 0;
    for (const auto& [view, count] : settled.receivers) receivers += count;
    if (receivers == 0) {
      ports_.erase(it);
      return answer(Json{{"receivers", 0}});
    }
    settled.connecting = false;
    for (const auto& message : settled.queued)
      send_to_receivers(
          id, settled,
          {{"type", "port-message"}, {"port", id}, {"side", "receiver"}, {"message", message}});
    settled.queued.clear();
    answer(Json{{"receivers", receivers}});
  };
  // With no views there is nothing to wait for, so the port settles as having no receivers and is
  // erased.
  if (views.empty()) return settle(0);
  for (WebKitWebView* view : views) {
    runtime_.send_event(view, caller.extension_id, kind, tab ? frame : -1,
                        for_view(event, caller, view),
                        [this, id, view, waiting, settle](Json reply) {
                          // Counts are added only while the port still exists, and a view
                          // reporting zero gets no entry, so receivers lists only views that took
                          // the port.
                          auto it = ports_.find(id);
                          if (it != ports_.end())
                            if (size_t n = reply.value("receivers", size_t(0)))
                              it->second.receivers[view] += n;
                          // The count goes down on every reply, whether the port still exists or
                          // not, so settle always runs once.
                          settle(--*waiting);
                        });
  }
}

// Each receiving view gets the event once, however many of its contexts took the port; the kind is
// empty and the frame is -1.
void MessageRouter::send_to_receivers(const std::string& id, const Port& port, const Json& event) {
  for (const auto& [view, count] : port.receivers)
    runtime_.send_event(view, port.extension_id, "", -1, event);
  (void)id;
}

// Unknown ports, and ports of another extension, are ignored without an answer. An opener's post
// is queued while the port is still connecting. A receiver's post goes only to a living opener.
void MessageRouter::post(const ExtensionCaller& caller, const std::string& id,
                         const std::string& side, const Json& message) {
  auto it = ports_.find(id);
  if (it == ports_.end() || it->second.extension_id != caller.extension_id) return;
  Port& port = it->second;
  if (side == "opener") {
    if (port.connecting) {
      port.queued.push_back(message);
      return;
    }
    send_to_receivers(
        id, port,
        {{"type", "port-message"}, {"port", id}, {"side", "receiver"}, {"message", message}});
  } else if (side == "receiver" && port.opener) {
    runtime_.send_event(
        port.opener, port.extension_id, "", -1,
        {{"type", "port-message"}, {"port", id}, {"side", "opener"}, {"message", message}});
  }
}

void MessageRouter::disconnect(const ExtensionCaller& caller, const std::string& id,
                               const std::string& side) {
  auto it = ports_.find(id);
  if (it == ports_.end() || it->second.extension_id != caller.extension_id) return;
  // The opener letting go closes the whole port. A receiver letting go lowers its view's count,
  // and the port closes only after the last receiver has gone and the port has settled.
  if (side == "opener") return close(id, true);
  auto receiver = it->second.receivers.find(caller.view);
  if (receiver == it->second.receivers.end()) return;
  if (--receiver->second == 0) it->second.receivers.erase(receiver);
  if (it->second.receivers.empty() && !it->second.connecting) close(id, false);
}

// The side that let go is gone; the other side hears of it.
void MessageRouter::close(const std::string& id, bool opener_side) {
  // The port is moved out and erased before any event is sent, so the events are built from the
  // copy.
  auto it = ports_.find(id);
  if (it == ports_.end()) return;
  Port port = std::move(it->second);
  ports_.erase(it);
  if (opener_side)
    send_to_receivers(id, port, {{"type", "port-disconnect"}, {"port", id}, {"side", "receiver"}});
  else if (port.opener)
    runtime_.send_event(port.opener, port.extension_id, "", -1,
                        {{"type", "port-disconnect"}, {"port", id}, {"side", "opener"}});
}

// A port whose opener is the departed view closes from the opener side, so its receivers hear of
// it. Elsewhere the view is dropped as a receiver, and a settled port left with none closes from
// the receiver side.
void MessageRouter::view_gone(WebKitWebView* view) {
  std::vector<std::pair<std::string, bool>> closing;
  for (auto& [id, port] : ports_) {
    if (port.opener == view) {
      port.opener = nullptr;
      closing.emplace_back(id, true);
      continue;
    }
    port.receivers.erase(view);
    if (port.receivers.empty() && !port.connecting) closing.emplace_back(id, false);
  }
  // The ids are collected first and closed afterwards, because close erases entries from ports_
  // and would break the loop above.
  for (const auto& [id, opener_side] : closing) close(id, opener_side);
}

}  // namespace orlo::shell::gtk
