#include "model/project/Localized.h"

#include <utility>

namespace tavlen {

namespace {
LocalizedLookup& installedLookup() {
    static LocalizedLookup lookup;
    return lookup;
}
}  // namespace

void setLocalizedLookup(LocalizedLookup lookup) { installedLookup() = std::move(lookup); }

std::string localized(std::string_view english) {
    const LocalizedLookup& lookup = installedLookup();
    return lookup ? lookup(english) : std::string(english);
}

std::string localizedFormat(std::string_view format, std::string_view argument) {
    std::string text = localized(format);
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

}  // namespace tavlen
