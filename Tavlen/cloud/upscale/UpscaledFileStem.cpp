#include "Tavlen/cloud/upscale/UpscaledFileStem.h"

#include "core/media/ExportFileName.h"
#include "core/media/FileURL.h"

#include <cmath>
#include <filesystem>

namespace tavlen {

namespace {

// A side that is not a number, or beyond what a frame can be, is written as 0 rather than as
// a text a file name should not hold.
std::string wholePixels(double side) {
    const double rounded = std::round(side);
    if (!(std::fabs(rounded) < 1e9)) return "0";
    return std::to_string(static_cast<long long>(rounded));
}

// The tier id comes from the service's catalogue: a "/" would name another folder, a NUL would
// end the path (every numbered name would be the same taken file, and the paid result could not
// be saved), and a file name has at most 255 bytes. Anything else a file name holds stays.
std::string fileNamePart(const std::string& id) {
    constexpr std::size_t limit = 100;
    std::string part;
    for (char c : id) part.push_back(c == '/' || c == '\0' ? '-' : c);
    if (part.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        part.erase(cut);
    }
    return part;
}

}  // namespace

std::string upscaledFileStem(const std::string& original, const std::string& tierID, double width, double height) {
    const std::string name = FileURL::lastComponent(original);
    std::string extension = std::filesystem::path(name).extension().string();
    if (!extension.empty()) extension.erase(0, 1);  // without its dot
    return ExportFileName::stem(name, extension, "Clip") + "_" + wholePixels(width) + "x" + wholePixels(height) + "_" +
           fileNamePart(tierID);
}

}  // namespace tavlen
