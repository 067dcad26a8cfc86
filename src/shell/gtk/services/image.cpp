// Image files (PNG, ICO and the other formats gdk-pixbuf reads) as RGBA pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/services_gtk.hpp"

namespace orlo::shell::gtk {

Result<Image> load_image_file(const std::string& path) {
  GErrorHolder error;
  auto loaded = adopt_gref(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!loaded) {
    ErrorKind kind = ErrorKind::InvalidData;
    if (error && error->domain == G_FILE_ERROR)
      kind = error->code == G_FILE_ERROR_NOENT ? ErrorKind::NotFound : ErrorKind::Io;
    return Error(error ? error->message : "cannot read the image " + path, kind);
  }
  // Every image leaves here as 8-bit RGBA, whatever the file held.
  auto rgba = adopt_gref(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (!rgba) return Error("cannot convert the image " + path, ErrorKind::InvalidData);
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

}  // namespace orlo::shell::gtk
