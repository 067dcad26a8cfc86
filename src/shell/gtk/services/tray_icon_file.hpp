// The PNG file an indicator shows for an RGBA image. The indicator reads its icon from a file,
// so each image is written into the program's cache folder under a name made from the image
// itself: every run, and every instance, with the same icon shares one file, and a run that
// finds it there has nothing to encode or write.
#pragma once

#include <string>

#include "shell/app.hpp"
#include "shell/result.hpp"
#include "shell/types.hpp"

namespace orlo::shell::gtk {

struct TrayIconFile {
  std::string folder;
  std::string name;  // the file name without ".png", as the indicator wants it
  std::string path() const { return folder + "/" + name + ".png"; }
};

// Where the image's file is (or goes): no disk access beyond resolving the cache folder.
Result<TrayIconFile> tray_icon_file(const App& app, const std::string& indicator,
                                    const Image& image);

// Encodes the image as PNG and writes it whole under the file's name; from any thread.
Status write_tray_icon_file(const TrayIconFile& file, const Image& image);

}  // namespace orlo::shell::gtk
