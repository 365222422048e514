/*
 * Turns an English text into the interface language through one process-wide lookup, then puts the
 * arguments into the result. The marks are filled after the lookup, so the key is the bare format
 * and the arguments are not translated.
 */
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

std::string localizedNumbered(std::string_view format, std::initializer_list<std::string_view> arguments) {
    std::string text = localized(format);
    std::size_t number = 0;
    for (std::string_view argument : arguments) {
        const std::string mark = "%" + std::to_string(++number) + "$@";
        // Stepping past the inserted argument keeps one that contains its own mark from being
        // replaced without end. The closing "$@" keeps mark 1 from matching in "%10$@".
        for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += argument.size())
            text.replace(at, mark.size(), argument);
    }
    return text;
}

}  // namespace tavlen
