#include "platform/text/Graphemes.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace platform::text {

namespace {

// Making a character iterator loads its rules: far dearer than segmenting one subtitle line.
// Each thread keeps one and hands it new text.
icu::BreakIterator* characterIterator() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// Printable ASCII and line feeds: every byte is a cluster of its own (only CR LF joins in
// ASCII, and a lone control breaks on both sides anyway).
bool isSimpleAscii(std::string_view utf8) {
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
    return true;
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
    std::vector<std::size_t> result{0};
    if (utf8.empty()) return result;
    if (isSimpleAscii(utf8)) {
        result.reserve(utf8.size() + 1);
        for (std::size_t i = 1; i <= utf8.size(); ++i) result.push_back(i);
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::BreakIterator* it = characterIterator();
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
    // The iterator keeps a reference to the text: point it at nothing before closing it.
    UText* none = utext_openUTF8(nullptr, "", 0, &status);
    it->setText(none, status);
    utext_close(none);
    utext_close(ut);
    if (result.back() != utf8.size()) result.push_back(utf8.size());
    return result;
}

std::size_t graphemeCount(std::string_view utf8) { return graphemeBoundaries(utf8).size() - 1; }

}  // namespace platform::text
