// A stand-in for a screen reader, for end-to-end tests of the whole program: a client of the
// desktop's accessibility bus (AT-SPI) that prints, one a line, what a screen reader would say:
//   LIVE <politeness> <text>   text added to a live region ("polite" or "assertive")
//   FOCUS <role>\t<name>       an object that gained the focus
// and takes commands on standard input, one a line:
//   apps           prints "APP <pid> <name>" for each application on the bus, then "END"
//   windows <pid>  prints "WINDOW <role>\t<name>\t<description>" for each window and dialog of
//                  the application of that process, then "END"
//   read <pid>     walks the objects of the application of that process, as a screen reader
//                  reads a window it comes to (engines expose a page's objects once someone
//                  asks); prints "DOCUMENT <name>" for each web document found, then "END"
// It prints "LISTENING" once its listeners are registered.
#include <atspi/atspi.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct HashUnref {
  void operator()(GHashTable* p) const { g_hash_table_unref(p); }
};
using Text = std::unique_ptr<gchar, GFree>;
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

// Deep enough for a page inside the window's widgets, bounded for a page that nests without end.
constexpr int kMaxDepth = 40;

void say(std::string line) {
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string text_of(gchar* owned) {
  Text text(owned);
  return text ? text.get() : "";
}

std::string name(AtspiAccessible* object) {
  return text_of(atspi_accessible_get_name(object, nullptr));
}
std::string role(AtspiAccessible* object) {
  return text_of(atspi_accessible_get_role_name(object, nullptr));
}

std::string attribute(AtspiAccessible* object, const char* key) {
  std::unique_ptr<GHashTable, HashUnref> attributes(
      atspi_accessible_get_attributes(object, nullptr));
  if (!attributes) return "";
  auto* value = static_cast<const gchar*>(g_hash_table_lookup(attributes.get(), key));
  return value ? value : "";
}

// What a screen reader reads of an object: its text, else its name.
std::string spoken(AtspiAccessible* object) {
  if (Ref<AtspiText> text{atspi_accessible_get_text_iface(object)}) {
    std::string content = text_of(atspi_text_get_text(text.get(), 0, -1, nullptr));
    if (!content.empty()) return content;
  }
  return name(object);
}

void on_event(AtspiEvent* event, void*) {
  if (!event->source) return;
  const std::string type = event->type;
  if (type.starts_with("object:state-changed:focused")) {
    if (event->detail1) say("FOCUS " + role(event->source) + "\t" + name(event->source));
    return;
  }
  const std::string live = attribute(event->source, "container-live");
  if (live.empty() || live == "off") return;
  std::string said;
  if (type.starts_with("object:children-changed:add") && G_VALUE_HOLDS_OBJECT(&event->any_data)) {
    auto* child = static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data));
    if (child) said = spoken(child);
  } else if (type.starts_with("object:text-changed:insert") &&
             G_VALUE_HOLDS_STRING(&event->any_data)) {
    const gchar* inserted = g_value_get_string(&event->any_data);
    said = inserted ? inserted : "";
  }
  if (!said.empty()) say("LIVE " + live + " " + said);
}

Ref<AtspiAccessible> application(const std::string& pid) {
  Ref<AtspiAccessible> desktop{atspi_get_desktop(0)};
  const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (int i = 0; i < count; ++i) {
    Ref<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
    if (app && std::to_string(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
      return app;
  }
  return nullptr;
}

void read(AtspiAccessible* object, int depth) {
  if (depth > kMaxDepth) return;
  if (atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_DOCUMENT_WEB)
    say("DOCUMENT " + name(object));
  const int count = atspi_accessible_get_child_count(object, nullptr);
  for (int i = 0; i < count; ++i) {
    Ref<AtspiAccessible> child{atspi_accessible_get_child_at_index(object, i, nullptr)};
    if (child) read(child.get(), depth + 1);
  }
}

void command(const std::string& line) {
  const auto space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
  if (verb == "apps") {
    Ref<AtspiAccessible> desktop{atspi_get_desktop(0)};
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count; ++i) {
      Ref<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
      if (app)
        say("APP " + std::to_string(atspi_accessible_get_process_id(app.get(), nullptr)) + " " +
            name(app.get()));
    }
  } else if (verb == "windows" || verb == "read") {
    if (Ref<AtspiAccessible> app = application(argument)) {
      if (verb == "read") {
        read(app.get(), 0);
      } else {
        const int count = atspi_accessible_get_child_count(app.get(), nullptr);
        for (int i = 0; i < count; ++i) {
          Ref<AtspiAccessible> window{atspi_accessible_get_child_at_index(app.get(), i, nullptr)};
          if (!window) continue;
          say("WINDOW " + role(window.get()) + "\t" + name(window.get()) + "\t" +
              text_of(atspi_accessible_get_description(window.get(), nullptr)));
        }
      }
    }
  } else {
    say("UNKNOWN " + line);
    return;
  }
  say("END");
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* text = nullptr;
  GIOStatus status = g_io_channel_read_line(channel, &text, nullptr, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    atspi_event_quit();
    return G_SOURCE_REMOVE;
  }
  std::string line = text_of(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) command(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  if (atspi_init() < 0) {
    say("FAILED no accessibility bus");
    return 2;
  }
  Ref<AtspiEventListener> listener{atspi_event_listener_new(on_event, nullptr, nullptr)};
  for (const char* type : {"object:children-changed:add", "object:text-changed:insert",
                           "object:state-changed:focused"}) {
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener.get(), type, &error)) {
      say(std::string("FAILED ") + (error ? error->message : type));
      return 2;
    }
  }
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  say("LISTENING");
  atspi_event_main();
  return 0;
}
