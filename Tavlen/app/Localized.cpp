/*
 * The lookup returns its key unchanged; the formatter looks up first, then fills the placeholder,
 * if there is one.
 */
#include "Tavlen/app/Localized.h"

namespace tavlen {

std::string localized(std::string_view english) { return std::string(english); }

std::string localizedFormat(std::string_view format, std::string_view argument) {
    std::string text = localized(format);
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

}  // namespace tavlen
