// Feeds arbitrary bytes through the subtitle decoding, every reader and every writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/TextDecoding.h"
#include "core/subtitles/Timecode.h"

using namespace tavlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto decoded = TextDecoding::decode(bytes);
    // Undecodable input still goes to the readers as raw text: they must cope with any bytes.
    std::string text = decoded ? *decoded : std::string(bytes);
    Timecode::parse(text.substr(0, 64));
    for (auto format : SubtitleFormats::allCases) {
        auto doc = SubtitleParser::parse(text, format, "fuzz.sub");
        for (auto to : SubtitleFormats::allCases) {
            std::string written = SubtitleSerializer::serialize(doc, to);
            auto count = SubtitleSerializer::emittedCueCount(doc, to);
            // A document read from valid text and written as ASS reads back cue for cue.
            if (decoded && (to == SubtitleFormat::ass || to == SubtitleFormat::ssa)) {
                auto back = SubtitleParser::parse(written, to, "");
                if (static_cast<std::int64_t>(back.cues.size()) != count) __builtin_trap();
            }
        }
    }
    return 0;
}
