// Image loading: writes PNG (with and without alpha) and ICO files with gdk-pixbuf's own
// writers into the folder given, reads them back through load_image_file and checks every pixel.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>

#include "loop_backend.hpp"
#include "shell/gtk/services_gtk.hpp"

using namespace orlo;

namespace {

// Each failed check prints its reason and adds to this count, which decides the final line and the
// exit code.
int failures = 0;
void check(bool ok, const std::string& what) {
  if (!ok) {
    e2e::say("FAILED: " + what);
    ++failures;
  }
}

// A pixbuf whose pixel (x, y) is (x*40, y*60, x+y*7, 100+x) plus opaque alpha when asked.
GdkPixbuf* pattern(int width, int height, bool alpha) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  // Rows may be padded, so each pixel is located through the rowstride rather than width *
  // channels.
  const int channels = alpha ? 4 : 3, stride = gdk_pixbuf_get_rowstride(p);
  guint8* pixels = gdk_pixbuf_get_pixels(p);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guint8* px = pixels + y * stride + x * channels;
      // The channel values wrap modulo 256; for example, x = 7 gives red 280, stored as 24.
      px[0] = guint8(x * 40), px[1] = guint8(y * 60), px[2] = guint8(x + y * 7);
      if (alpha) px[3] = guint8(100 + x);
    }
  return p;
}

void expect_pattern(const std::string& path, int width, int height, bool alpha) {
  auto image = shell::gtk::load_image_file(path);
  check(image.ok(), path + " did not load: " + (image.ok() ? "" : image.error().text));
  if (!image) return;
  check(image->width == uint32_t(width) && image->height == uint32_t(height), path + " size");
  // The loader's output always has four bytes per pixel, whatever the file's channels, so the
  // pixel loop below depends on this size.
  check(image->rgba.size() == size_t(width) * height * 4, path + " pixel count");
  if (image->rgba.size() != size_t(width) * height * 4) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = image->rgba.data() + (size_t(y) * width + x) * 4;
      // An image saved without alpha must come back fully opaque, with alpha 255.
      const bool same = px[0] == guint8(x * 40) && px[1] == guint8(y * 60) &&
                        px[2] == guint8(x + y * 7) && px[3] == (alpha ? guint8(100 + x) : 255);
      if (!same) {
        // Only the first wrong pixel is reported, so one bad image gives one line.
        check(false, path + " pixel " + std::to_string(x) + "," + std::to_string(y));
        return;
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const std::string dir = argv[1];
  GdkPixbuf* rgba = pattern(5, 3, true);
  GdkPixbuf* rgb = pattern(4, 6, false);
  GdkPixbuf* icon = pattern(32, 32, true);
  // The PNG writes are not checked; a failed write shows up as a load failure below.
  gdk_pixbuf_save(rgba, (dir + "/rgba.png").c_str(), "png", nullptr, nullptr);
  gdk_pixbuf_save(rgb, (dir + "/rgb.png").c_str(), "png", nullptr, nullptr);
  check(gdk_pixbuf_save(icon, (dir + "/icon.ico").c_str(), "ico", nullptr, nullptr),
        "cannot write the ICO file");

  expect_pattern(dir + "/rgba.png", 5, 3, true);
  expect_pattern(dir + "/rgb.png", 4, 6, false);
  expect_pattern(dir + "/icon.ico", 32, 32, true);

  auto missing = shell::gtk::load_image_file(dir + "/missing.png");
  check(!missing.ok() && missing.error().kind == shell::ErrorKind::NotFound, "missing file");
  // A valid PNG signature followed by junk makes the loader fail at decoding, not at opening, and
  // it must still give error text.
  std::ofstream(dir + "/broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
  auto broken = shell::gtk::load_image_file(dir + "/broken.png");
  check(!broken.ok() && !broken.error().text.empty(), "broken file");

  e2e::say(failures == 0 ? "IMAGES OK" : "IMAGES FAILED");
  return failures == 0 ? 0 : 1;
}
