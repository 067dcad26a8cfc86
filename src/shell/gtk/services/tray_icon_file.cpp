/*
 * Names the PNG file that holds an RGBA image in the cache folder, and writes it. tray_icon_file
 * checks the image and builds the name from the indicator id, the image size and a hash of its
 * pixels, touching the disk only to resolve the cache folder. write_tray_icon_file encodes the
 * image through GdkPixbuf and writes the bytes under that name. A caller names the file first and
 * writes it only when no file is there yet.
 */
#include "shell/gtk/services/tray_icon_file.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <string_view>

#include "shell/gtk/gref.hpp"
#include "shell/paths.hpp"

namespace orlo::shell::gtk {

Result<TrayIconFile> tray_icon_file(const App& app, const std::string& indicator,
                                    const Image& image) {
  // The byte count is worked out in size_t, so width × height × 4 cannot wrap in 32 bits; a 2×3
  // image must carry exactly 24 bytes.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    return Error("the tray image is empty or its size does not match its pixels",
                 ErrorKind::InvalidInput);
  auto folder = app_cache_dir(app);
  if (!folder) return folder.error();
  const std::string_view pixels(reinterpret_cast<const char*>(image.rgba.data()),
                                image.rgba.size());
  char digest[48];
  // The name part has the form "16x16-" followed by 16 hex digits of the pixels' hash, so the same
  // size and pixels give the same name.
  g_snprintf(digest, sizeof digest, "%ux%u-%016zx", image.width, image.height,
             std::hash<std::string_view>{}(pixels));
  return TrayIconFile{*folder + "/tray", indicator + "-" + digest};
}

Status write_tray_icon_file(const TrayIconFile& file, const Image& image) {
  // The pixbuf uses the image's bytes in place and frees nothing, so `image` must outlive it;
  // 8-bit RGB with alpha and a row stride of width×4 match tightly packed RGBA.
  GRef<GdkPixbuf> pixbuf = adopt_gref(gdk_pixbuf_new_from_data(
      image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width) * 4, nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  GErrorHolder error;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", error.out(), nullptr))
    return Error(error ? error->message : "cannot encode the tray image", ErrorKind::Io);
  // Takes the buffer GdkPixbuf allocated, so it is freed on every return path.
  const GOwned<gchar> png(buffer);
  // create_parents makes the "tray" subfolder the first time an icon is written.
  return write_file_atomically(file.path(), std::string_view(png.get(), size),
                               {.create_parents = true});
}

}  // namespace orlo::shell::gtk
