#include "platform/text/Transliterate.h"

#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace platform::text {

std::string traditionalToSimplified(std::string_view utf8) {
    // Building the transform is costly; one instance is shared and used under a lock, as ICU
    // transliterators are not safe for concurrent use.
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Hant-Hans", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) t.reset();
        return t;
    }();
    if (!transform) return std::string(utf8);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    {
        std::lock_guard<std::mutex> guard(lock);
        transform->transliterate(text);
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace platform::text
