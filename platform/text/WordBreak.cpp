/*
 * Splits Chinese or Japanese text into word ranges with an ICU break iterator. The language and
 * text set beforehand are only stored; wordTokens builds the iterator when there is none or the
 * language has changed, and otherwise reuses it for each new text.
 */
#include "platform/text/WordBreak.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace platform::text {

struct WordTokenizer::Impl {
    Language language = Language::simplifiedChinese;
    icu::UnicodeString text;
    std::unique_ptr<icu::BreakIterator> iterator;
    bool needsIterator = true;
};

WordTokenizer::WordTokenizer() : impl_(std::make_unique<Impl>()) {}
WordTokenizer::~WordTokenizer() = default;

void WordTokenizer::setLanguage(Language language) {
    // Compared before the assignment below; setting the same language again keeps the iterator.
    if (language != impl_->language) impl_->needsIterator = true;
    impl_->language = language;
}

void WordTokenizer::setText(std::u16string_view text) {
    impl_->text = icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

std::vector<std::pair<std::int64_t, std::int64_t>> WordTokenizer::wordTokens() {
    std::vector<std::pair<std::int64_t, std::int64_t>> tokens;
    if (impl_->needsIterator || !impl_->iterator) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale =
            impl_->language == Language::japanese ? icu::Locale("ja") : icu::Locale("zh", "CN");
        impl_->iterator.reset(icu::BreakIterator::createWordInstance(locale, status));
        // needsIterator stays true on failure, so the next call tries again.
        if (U_FAILURE(status)) {
            impl_->iterator.reset();
            return tokens;  // no tokens: callers cover every character on their own
        }
        impl_->needsIterator = false;
    }
    icu::BreakIterator& it = *impl_->iterator;
    // The iterator works on the stored string, so it is attached anew on every call, after any
    // setText.
    it.setText(impl_->text);
    int32_t start = it.first();
    // Neighbouring boundaries enclose one segment, and the rule status belongs to the segment that
    // ends at the current boundary, `end`.
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
        // Segments tagged "none" are spaces and punctuation, not words.
        if (it.getRuleStatus() != UBRK_WORD_NONE) tokens.emplace_back(start, end);
    }
    return tokens;
}

}  // namespace platform::text
