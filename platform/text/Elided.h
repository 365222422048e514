#pragma once
// Text cut to a byte bound for the places that show or repeat it (labels, messages): its start
// and end are kept around one "…", and no UTF-8 character is split.
#include "platform/text/ControlCharacters.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

inline std::string middleElided(std::string_view text, std::size_t mostBytes) {
    if (text.size() <= mostBytes) return std::string(text);
    constexpr std::string_view ellipsis = "\u2026";
    const std::size_t room = mostBytes > ellipsis.size() ? mostBytes - ellipsis.size() : 0;
    auto continues = [&](std::size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    std::size_t head = (room + 1) / 2;
    while (head > 0 && continues(head)) --head;
    std::size_t tail = text.size() - (room - (room + 1) / 2);
    while (continues(tail)) ++tail;
    std::string out(text.substr(0, head));
    out += ellipsis;
    out += text.substr(tail);
    return out;
}

// Text from outside as a message quotes it: cut as above, control characters written as "\u"
// escapes (a NUL would end the quotation for many readers), the whole within `mostBytes`.
inline std::string shownText(std::string_view text, std::size_t mostBytes) {
    std::size_t budget = mostBytes;
    for (;;) {
        std::string shown = escapedControlCharacters(middleElided(text, budget));
        if (shown.size() <= mostBytes || budget == 0) return shown;
        // The escapes took more room than their characters: cut the text shorter in proportion.
        const std::size_t next = budget * mostBytes / shown.size();
        budget = next < budget ? next : budget - 1;
    }
}

}  // namespace platform::text
