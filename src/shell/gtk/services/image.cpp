// Image files (PNG, ICO and the other formats gdk-pixbuf reads) as RGBA pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/services_gtk.hpp"

namespace orlo::shell::gtk {

namespace {

// The largest image `decode_image` takes on: its pixels are held whole before scaling, so a
// small compressed file cannot ask for gigabytes.
constexpr int kMaxDecodedEdge = 4096;

// Every image leaves here as 8-bit RGBA, whatever the file held.
Result<Image> rgba_image(GdkPixbuf* pixbuf) {
  auto rgba = adopt_gref(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!rgba) return Error("cannot convert the image", ErrorKind::InvalidData);
  Image image;
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const size_t row = static_cast<size_t>(image.width) * 4;
  image.rgba.resize(row * image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(image.rgba.data() + y * row, pixels + static_cast<size_t>(y) * stride, row);
  return image;
}

struct SizeLimits {
  int max_edge;
  bool too_large = false;
};

// Before the pixels are decoded: refuse huge images, and have the loader scale to fit.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* limits = static_cast<SizeLimits*>(data);
  if (width <= 0 || height <= 0 || width > kMaxDecodedEdge || height > kMaxDecodedEdge) {
    limits->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);  // the format's loader stops before allocating
    return;
  }
  const int longer = std::max(width, height);
  if (longer <= limits->max_edge) return;
  const double scale = static_cast<double>(limits->max_edge) / longer;
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                             std::max(1, static_cast<int>(height * scale)));
}

}  // namespace

Result<Image> load_image_file(const std::string& path) {
  GErrorHolder error;
  auto loaded = adopt_gref(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!loaded) {
    ErrorKind kind = ErrorKind::InvalidData;
    if (error && error->domain == G_FILE_ERROR)
      kind = error->code == G_FILE_ERROR_NOENT ? ErrorKind::NotFound : ErrorKind::Io;
    return Error(error ? error->message : "cannot read the image " + path, kind);
  }
  auto image = rgba_image(loaded.get());
  if (!image) return Error("cannot convert the image " + path, ErrorKind::InvalidData);
  return image;
}

Result<Image> decode_image(std::string_view bytes, uint32_t max_edge) {
  auto loader = adopt_gref(gdk_pixbuf_loader_new());
  SizeLimits limits{static_cast<int>(std::clamp<uint32_t>(max_edge, 1, kMaxDecodedEdge))};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &limits);
  GErrorHolder error;
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), error.out());
  // Closing is needed on every path; its error matters only when the writing went well.
  GErrorHolder close_error;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
  if (limits.too_large) return Error("the image is too large", ErrorKind::InvalidData);
  if (!written)
    return Error(error ? error->message : "cannot decode the image", ErrorKind::InvalidData);
  if (!closed)
    return Error(close_error ? close_error->message : "cannot decode the image",
                 ErrorKind::InvalidData);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return Error("cannot decode the image", ErrorKind::InvalidData);
  return rgba_image(pixbuf);
}

}  // namespace orlo::shell::gtk
