#include "Tavlen/cloud/account/PellamDateCoding.h"

#include "core/coding/IsoDate.h"
#include "platform/text/Elided.h"

namespace tavlen {

std::chrono::system_clock::time_point decodeISO8601Date(const mcpkit::JSONValue& value,
                                                        const std::string& codingPath) {
    const std::string* text = value.stringValue();
    if (!text) throw PellamDecodingError(codingPath, "Expected a date string");
    if (const auto date = coding::parseInternetDateTime(*text)) return *date;
    // A date is a few dozen bytes: the text is quoted as received, only a long one elided.
    throw PellamDecodingError(codingPath, "Not an ISO 8601 date: " + platform::text::middleElided(*text, 200));
}

mcpkit::JSONValue encodeISO8601Date(std::chrono::system_clock::time_point date) {
    return mcpkit::JSONValue(coding::formatInternetDateTime(date));
}

}  // namespace tavlen
