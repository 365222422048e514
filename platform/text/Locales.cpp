/*
 * Reads locale identifiers through ICU's C locale functions. An identifier in BCP 47 or underscore
 * form is first parsed into an ICU locale id; likely subtags are then added to the id or dropped
 * from it, and the result is split into parts or written back as a language tag. Display names
 * take the same parsing step, while the three-letter code lookup scans ICU's language list
 * instead. The conversions write into fixed stack buffers, and their failures come back as an
 * empty string or nullopt. No state is kept between calls.
 */
#include "platform/text/Locales.h"

#include <algorithm>
#include <array>

#include <cstring>

#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace platform::text {

namespace {

// Takes the ICU getter as a function pointer, so language, script and region share one buffer and
// error path. A subtag the id lacks has length 0 and gives an empty string.
std::string part(const char* id, int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
    std::array<char, ULOC_FULLNAME_CAPACITY> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = get(id, buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status) || n <= 0) return {};
    // ICU reports a result that exactly fills the buffer with a warning, not a failure, so the
    // length is capped at one less than the buffer.
    return std::string(buffer.data(), static_cast<std::size_t>(std::min<int32_t>(n, buffer.size() - 1)));
}

// The ICU locale id of a BCP 47 tag or underscore identifier; empty when it doesn't parse.
std::string parsedLocale(std::string_view identifier) {
    // An identifier as long as the buffer or longer is turned away before ICU sees it.
    if (identifier.empty() || identifier.size() >= ULOC_FULLNAME_CAPACITY) return {};
    std::string tag(identifier);
    // ICU's tag parser separates subtags by hyphens only: "zh_TW" goes in as "zh-TW" and comes out
    // as the locale id "zh_TW".
    std::replace(tag.begin(), tag.end(), '_', '-');
    std::array<char, ULOC_FULLNAME_CAPACITY> parsed{};
    int32_t parsedLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(tag.c_str(), parsed.data(), static_cast<int32_t>(parsed.size()), &parsedLength, &status);
    // ICU stops at the first ill-formed subtag and still reports success for what came before, so
    // a parsed length of 0 is the sign that nothing was usable.
    if (U_FAILURE(status) || parsedLength <= 0) return {};
    return std::string(parsed.data());
}

std::optional<std::string> languageTag(const char* localeID) {
    std::array<char, ULOC_FULLNAME_CAPACITY> tag{};
    UErrorCode status = U_ZERO_ERROR;
    // The strict flag makes ICU fail on a field that has no valid tag form instead of leaving it
    // out.
    const int32_t n = uloc_toLanguageTag(localeID, tag.data(), static_cast<int32_t>(tag.size()), true, &status);
    if (U_FAILURE(status) || n <= 0) return std::nullopt;
    return std::string(tag.data());
}

// Goes from identifier to locale id to likely form to tag: "zh_TW" parses to zh_TW, is maximized
// to zh_Hant_TW and returned as "zh-Hant-TW".
std::optional<std::string> likelyForm(std::string_view identifier, bool maximal) {
    const std::string parsed = parsedLocale(identifier);
    if (parsed.empty()) return std::nullopt;
    std::array<char, ULOC_FULLNAME_CAPACITY> out{};
    UErrorCode status = U_ZERO_ERROR;
    if (maximal)
        uloc_addLikelySubtags(parsed.c_str(), out.data(), static_cast<int32_t>(out.size()), &status);
    else
        uloc_minimizeSubtags(parsed.c_str(), out.data(), static_cast<int32_t>(out.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return languageTag(out.data());
}

}  // namespace

std::optional<std::string> maximalLanguageTag(std::string_view identifier) { return likelyForm(identifier, true); }
std::optional<std::string> minimalLanguageTag(std::string_view identifier) { return likelyForm(identifier, false); }

std::string languageDisplayName(std::string_view identifier) {
    const std::string parsed = parsedLocale(identifier);
    if (parsed.empty()) return {};
    std::array<UChar, 256> name{};
    UErrorCode status = U_ZERO_ERROR;
    // The null display locale selects ICU's default locale as the language of the name.
    const int32_t n = uloc_getDisplayName(parsed.c_str(), nullptr, name.data(), static_cast<int32_t>(name.size()), &status);
    // U_USING_DEFAULT_WARNING is a warning, which U_FAILURE lets through, so it needs its own
    // test.
    if (U_FAILURE(status) || n <= 0 || status == U_USING_DEFAULT_WARNING) return {};
    std::string out;
    UErrorCode convert = U_ZERO_ERROR;
    // One UTF-16 unit takes at most 3 bytes in UTF-8, so the 256 units of the name need at most
    // 768 bytes here.
    std::array<char, 1024> utf8{};
    int32_t length = 0;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length, name.data(), n, &convert);
    if (U_FAILURE(convert)) return {};
    out.assign(utf8.data(), static_cast<std::size_t>(length));
    // ICU answers with the code itself when it has no name for the language.
    if (out == parsed || out == identifier) return {};
    return out;
}

std::string shortLanguageCode(std::string_view code) {
    // Codes of any other length, "es" or an empty one included, come back unchanged.
    if (code.size() != 3) return std::string(code);
    for (const char* const* languages = uloc_getISOLanguages(); *languages; ++languages) {
        const char* longForm = uloc_getISO3Language(*languages);
        // ICU's list also holds three-letter codes for languages without a two-letter one; the
        // length test skips them. The comparison is case-sensitive, so "SPA" is returned as it
        // came.
        if (std::strlen(*languages) == 2 && longForm && code == longForm) return *languages;
    }
    return std::string(code);
}

std::optional<LocaleParts> maximizedLocale(std::string_view identifier) {
    if (identifier.empty() || identifier.size() >= ULOC_FULLNAME_CAPACITY) return std::nullopt;
    std::string tag(identifier);
    std::replace(tag.begin(), tag.end(), '_', '-');
    std::array<char, ULOC_FULLNAME_CAPACITY> parsed{};
    int32_t parsedLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(tag.c_str(), parsed.data(), static_cast<int32_t>(parsed.size()), &parsedLength, &status);
    if (U_FAILURE(status) || parsedLength <= 0) return std::nullopt;
    std::array<char, ULOC_FULLNAME_CAPACITY> maximal{};
    // Cleared so that a warning from parsing doesn't carry over into the next call.
    status = U_ZERO_ERROR;
    uloc_addLikelySubtags(parsed.data(), maximal.data(), static_cast<int32_t>(maximal.size()), &status);
    // Without likely-subtags data for the language ICU copies the id unchanged and reports
    // success, so script and region can still be empty below.
    if (U_FAILURE(status)) return std::nullopt;
    LocaleParts out;
    out.language = part(maximal.data(), uloc_getLanguage);
    out.script = part(maximal.data(), uloc_getScript);
    out.region = part(maximal.data(), uloc_getCountry);
    return out;
}

}  // namespace platform::text
