#include "platform/text/Graphemes.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace platform::text {

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
    std::vector<std::size_t> result{0};
    if (utf8.empty()) return result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status) || !it) {
        utext_close(ut);
        // Without ICU data every byte is its own character; better than nothing.
        for (std::size_t i = 1; i <= utf8.size(); ++i) result.push_back(i);
        return result;
    }
    it->setText(ut, status);
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        result.push_back(static_cast<std::size_t>(b));
    utext_close(ut);
    if (result.back() != utf8.size()) result.push_back(utf8.size());
    return result;
}

std::size_t graphemeCount(std::string_view utf8) { return graphemeBoundaries(utf8).size() - 1; }

}  // namespace platform::text
