// Image files (PNG, ICO and the other formats gdk-pixbuf reads) as RGBA pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "shell/gtk/services_gtk.hpp"

namespace orlo::shell::gtk {

Result<Image> load_image_file(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!loaded) {
    ErrorKind kind = ErrorKind::InvalidData;
    if (error && error->domain == G_FILE_ERROR)
      kind = error->code == G_FILE_ERROR_NOENT ? ErrorKind::NotFound : ErrorKind::Io;
    std::string text = error ? error->message : "cannot read the image " + path;
    if (error) g_error_free(error);
    return Error(text, kind);
  }
  // Every image leaves here as 8-bit RGBA, whatever the file held.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  if (!rgba) return Error("cannot convert the image " + path, ErrorKind::InvalidData);
  Image image;
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba));
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  const size_t row = static_cast<size_t>(image.width) * 4;
  image.rgba.resize(row * image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(image.rgba.data() + y * row, pixels + static_cast<size_t>(y) * stride, row);
  g_object_unref(rgba);
  return image;
}

}  // namespace orlo::shell::gtk
