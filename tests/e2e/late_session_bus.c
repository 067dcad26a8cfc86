// Preloaded into the program by a tray test: the tray library's first asynchronous session-bus
// connection (g_bus_get) reaches it a second late, after the library's watch has already seen the
// tray host's name. That is the order a busy machine sometimes gives, in which the library never
// registers its item by itself. Every other caller, and every later call, is left alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gio/gio.h>
#include <string.h>

typedef void (*BusGet)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);

struct Late {
  GAsyncReadyCallback callback;
  gpointer user_data;
  GObject* source;
  GAsyncResult* result;
};

static gboolean deliver(gpointer data) {
  struct Late* late = data;
  late->callback(late->source, late->result, late->user_data);
  g_object_unref(late->result);
  g_free(late);
  return G_SOURCE_REMOVE;
}

static void arrived(GObject* source, GAsyncResult* result, gpointer data) {
  struct Late* late = data;
  late->source = source;
  late->result = g_object_ref(result);
  g_timeout_add(1000, deliver, late);
}

static gboolean called_from_the_tray_library(const void* caller) {
  Dl_info info;
  return dladdr(caller, &info) && info.dli_fname &&
         strstr(info.dli_fname, "libayatana-appindicator") != NULL;
}

void g_bus_get(GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback,
               gpointer user_data) {
  static gsize delayed = 0;
  BusGet real;
  // A function pointer from dlsym, as POSIX allows it.
  *(void**)&real = dlsym(RTLD_NEXT, "g_bus_get");
  if (called_from_the_tray_library(__builtin_return_address(0)) && g_once_init_enter(&delayed)) {
    struct Late* late = g_new0(struct Late, 1);
    late->callback = callback;
    late->user_data = user_data;
    real(type, cancellable, arrived, late);
    g_once_init_leave(&delayed, 1);
    return;
  }
  real(type, cancellable, callback, user_data);
}
