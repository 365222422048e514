/*
 * Runs UTF-8 text through ICU transliterators that are built on first use and kept for the rest of
 * the process. The text is converted to UTF-16 before the lock is taken and back after it is
 * released, so lookup, creation and the transform are what callers wait for.
 */
#include "platform/text/Transliterate.h"

#include <map>
#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace platform::text {

std::optional<std::string> transliterate(std::string_view utf8, std::string_view transformId) {
    // Building a transform is costly; one instance per transform is kept and used under a lock,
    // as ICU transliterators are not safe for concurrent use.
    static std::mutex lock;
    // The transparent comparator lets find take the string_view without building a string.
    static std::map<std::string, std::unique_ptr<icu::Transliterator>, std::less<>> transforms;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = transforms.find(transformId);
        if (found == transforms.end()) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString id = icu::UnicodeString::fromUTF8(
                icu::StringPiece(transformId.data(), static_cast<int32_t>(transformId.size())));
            std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
            // A failed creation is stored as null, so an unknown id is tried once and then
            // answered from the map.
            if (U_FAILURE(status)) t.reset();
            found = transforms.emplace(std::string(transformId), std::move(t)).first;
        }
        if (!found->second) return std::nullopt;
        found->second->transliterate(text);
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string traditionalToSimplified(std::string_view utf8) {
    // Falls back to the unchanged input when ICU can't supply the transform.
    return transliterate(utf8, "Hant-Hans").value_or(std::string(utf8));
}

}  // namespace platform::text
