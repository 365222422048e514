/*
 * Looks the English text up first and fills the result, so the placeholder is sought in the
 * translated text and may stand anywhere in it.
 */
#include "Tavlen/media/formatting/MediaText.h"

#include "model/project/Localized.h"

namespace tavlen::MediaText {

std::string lookUp(std::string_view english) { return localized(english); }

namespace {
std::string fill(std::string text, std::string_view placeholder, std::string_view value) {
    std::size_t at = text.find(placeholder);
    // A text without the placeholder comes back as it was.
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}
}  // namespace

std::string format(std::string_view english, std::string_view value) {
    return fill(lookUp(english), "%@", value);
}

std::string format(std::string_view english, long long value) {
    return fill(lookUp(english), "%d", std::to_string(value));
}

}  // namespace tavlen::MediaText
