#include "platform/text/Locales.h"

#include <algorithm>
#include <array>

#include <unicode/uloc.h>

namespace platform::text {

namespace {

std::string part(const char* id, int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
    std::array<char, ULOC_FULLNAME_CAPACITY> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = get(id, buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status) || n <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(std::min<int32_t>(n, buffer.size() - 1)));
}

}  // namespace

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
    status = U_ZERO_ERROR;
    uloc_addLikelySubtags(parsed.data(), maximal.data(), static_cast<int32_t>(maximal.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    LocaleParts out;
    out.language = part(maximal.data(), uloc_getLanguage);
    out.script = part(maximal.data(), uloc_getScript);
    out.region = part(maximal.data(), uloc_getCountry);
    return out;
}

}  // namespace platform::text
