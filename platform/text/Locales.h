#pragma once
// Locale identifiers read through ICU's likely-subtags data.
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

struct LocaleParts {
    std::string language;  // e.g. "zh"; empty when the identifier names none
    std::string script;    // e.g. "Hant"; empty when unknown
    std::string region;    // e.g. "TW"; empty when unknown
};

// The likely-subtags expansion of a locale identifier in BCP 47 or underscore form
// ("en" gives en-Latn-US, "zh_TW" gives zh-Hant-TW); nullopt when nothing of it parses.
std::optional<LocaleParts> maximizedLocale(std::string_view identifier);

// BCP 47 forms of an identifier: with its likely script and region added ("es" gives
// es-Latn-ES), or with every subtag dropped that the likely ones imply (es-Latn-ES gives es).
std::optional<std::string> maximalLanguageTag(std::string_view identifier);
std::optional<std::string> minimalLanguageTag(std::string_view identifier);
// The language's name in the process locale ("Spanish", "espa\u00f1ol"); empty when ICU knows no
// name for it.
std::string languageDisplayName(std::string_view identifier);
// The two-letter code of a three-letter ISO 639 code ("spa" gives "es"); the code itself when
// it has none.
std::string shortLanguageCode(std::string_view code);

}  // namespace platform::text
