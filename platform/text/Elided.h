#pragma once
// Text cut to a byte bound for the places that show or repeat it (labels, messages): its start
// and end are kept around one "…", and no UTF-8 character is split.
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

}  // namespace platform::text
