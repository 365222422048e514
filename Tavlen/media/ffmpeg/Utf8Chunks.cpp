/*
 * Turns chunks into valid UTF-8 text, holding an unfinished last character back until the next
 * call.
 */
#include "Tavlen/media/ffmpeg/Utf8Chunks.h"

#include "platform/text/Utf8.h"

namespace tavlen {

std::optional<std::string> Utf8Chunks::decode(std::string_view bytes) {
    std::string data = carry_ + std::string(bytes);
    carry_.clear();
    bool incomplete = false;
    std::size_t valid = platform::text::utf8::validPrefixLength(data, &incomplete);
    if (valid == data.size()) return data;
    if (incomplete) {
        // With é split, C3 waits here and A9 completes it.
        carry_ = data.substr(valid);
        data.resize(valid);
        return data;
    }
    return std::nullopt;
}

}  // namespace tavlen
