// What the font program reader tests share: program bytes as the caches
// hold them, and the installed system fonts (with their metrics files) the
// readers are compared against; tests that need one skip when it is absent.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "orlune/fonts/font_streams.h"

namespace orlune::testing {

inline FontBytes shared(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

inline const std::string kUrwType1 = "/usr/share/fonts/type1/urw-base35/";
inline const std::string kUrwPfb = "/usr/share/fonts/X11/Type1/";
inline const std::string kUrwOtf = "/usr/share/fonts/opentype/urw-base35/";
inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Glyph name -> advance width from an AFM file.
inline std::map<std::string, double> afm_widths(const std::string& text) {
    std::map<std::string, double> widths;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("C ")) continue;
        auto wx = line.find("WX ");
        auto n = line.find(" N ");
        if (wx == std::string::npos || n == std::string::npos) continue;
        std::string name = line.substr(n + 3, line.find(' ', n + 3) - (n + 3));
        widths[name] = std::stod(line.substr(wx + 3));
    }
    return widths;
}

}  // namespace orlune::testing
