/*
 * Turns bytes in a named encoding into UTF-8 by way of UTF-16, with ICU doing both steps, and
 * gives nothing as soon as either fails, so a caller never receives part of a text.
 */
#include "platform/text/Encodings.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

namespace platform::text {

bool isValidUtf8(std::string_view bytes) { return utf8::isValid(bytes); }

std::optional<std::string> decodeStrict(std::string_view bytes, const char* encoding) {
    if (bytes.empty()) return std::string();
    // Keeps the unit count below, spare units included, within the int32_t that ICU takes.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(encoding, &status),
                                                            &ucnv_close);
    if (U_FAILURE(status) || !cnv) return std::nullopt;
    // ICU substitutes U+FFFD by default; stopping at the first bad sequence is what makes the
    // decoding strict.
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;

    // Every encoding here yields at most one UTF-16 unit per input byte, plus a spare.
    std::vector<UChar> units(bytes.size() + 2);
    UChar* target = units.data();
    const char* source = bytes.data();
    ucnv_toUnicode(cnv.get(), &target, units.data() + units.size(), &source,
                   bytes.data() + bytes.size(), nullptr, true, &status);
    if (U_FAILURE(status)) return std::nullopt;
    auto count = static_cast<int32_t>(target - units.data());

    int32_t needed = 0;
    UErrorCode s2 = U_ZERO_ERROR;
    // Only measures: with no room given, the overflow error is expected and `needed` holds the
    // size. The bytes E9 00 in UTF-16LE make one unit and need two bytes, C3 A9.
    u_strToUTF8(nullptr, 0, &needed, units.data(), count, &s2);
    if (s2 != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(s2)) return std::nullopt;
    std::string out(static_cast<std::size_t>(needed), '\0');
    // ICU calls return at once when handed a failed status, so the overflow must be cleared.
    s2 = U_ZERO_ERROR;
    u_strToUTF8(out.data(), needed, &needed, units.data(), count, &s2);
    // Unpaired surrogates fail here: the text would not be valid Unicode.
    if (U_FAILURE(s2) && s2 != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

}  // namespace platform::text
