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

}  // namespace platform::text
