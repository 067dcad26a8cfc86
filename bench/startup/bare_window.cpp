// The yardstick of the start-up benchmark: the least a WebKitGTK program needs to show a page,
// one window with one web view loading the address given on the command line. With
// ORLO_STARTUP_TRACE set it writes the same start-up marks as the program, so that the two
// can be compared step by step.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
void mark(const char* name) {
  if (std::getenv("ORLO_STARTUP_TRACE") == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "[Bare] start-up mark %.3f %s\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6,
               name);
}
}  // namespace

int main(int argc, char** argv) {
  mark("run");
  gtk_init(&argc, &argv);
  mark("toolkit ready");
  if (argc < 2) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 760);
  // ORLO_BARE_SPELLING=en_US,de_DE checks spelling in those languages, as the program does in
  // the user's: the typing benchmark's way to compare the two with the same spelling work.
  if (const char* languages = std::getenv("ORLO_BARE_SPELLING"); languages && *languages) {
    WebKitWebContext* context = webkit_web_context_get_default();
    gchar** names = g_strsplit(languages, ",", -1);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, names);
    g_strfreev(names);
  }
  // ORLO_BARE_SANDBOX=1 runs the web processes in the engine's sandbox, as the program does.
  if (const char* sandbox = std::getenv("ORLO_BARE_SANDBOX"); sandbox && *sandbox == '1')
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  GtkWidget* view = webkit_web_view_new();
  mark("web view made");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  mark("web view loading");
  gtk_widget_show_all(window);
  mark("window shown");
  gtk_main();
  return 0;
}
