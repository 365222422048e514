// Feeds arbitrary bytes as the saved subtitle companion: a read either fails with a decoding
// error or gives a companion that writes and reads back equal, and that the load-time repairs
// and the queries take without fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/subtitles/SubtitleDecodingError.h"
#include "core/tracks/SubtitleCompanion.h"
#include "fuzz/FuzzCheck.h"

using namespace tavlen;

namespace {
// The JSON reader recurses; inputs nested deeper than any saved companion are not ours.
bool tooDeep(std::string_view text) {
    int depth = 0;
    for (char c : text) {
        if (c == '[' || c == '{') {
            if (++depth > 64) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (tooDeep(text)) return 0;
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) return 0;
    SubtitleCompanion companion;
    try {
        companion = SubtitleCompanion::fromJson(json);
    } catch (const SubtitleDecodingError&) {
        return 0;
    }
    const nlohmann::ordered_json saved = companion.toJson();
    const SubtitleCompanion back = SubtitleCompanion::fromJson(nlohmann::ordered_json::parse(saved.dump()));
    FUZZ_CHECK(back == companion);
    FUZZ_CHECK(back.toJson() == saved);
    FUZZ_CHECK(std::hash<SubtitleCompanion>{}(back) == std::hash<SubtitleCompanion>{}(companion));

    // The original document of a project is the translation itself here: every cue mirrors one.
    const SubtitleDocumentModel original = companion.translation.value_or(SubtitleDocumentModel{});
    std::unordered_set<platform::Uuid> originalIDs;
    for (const SubtitleCue& cue : original.cues) originalIDs.insert(cue.id);
    for (const SubtitleCue& cue : original.cues) (void)companion.isTranslationStale(cue.id, &original);
    (void)companion.untranslatedSources(&original);
    (void)companion.hasManualTranslationEdits();
    SubtitleCompanion upgraded = companion;
    upgraded.splitMirroredTranslation(&original, platform::Uuid::random);
    upgraded.normalize(originalIDs, platform::Uuid::random);
    if (upgraded.translation)
        for (const SubtitleCue& cue : upgraded.translation->cues) FUZZ_CHECK(!originalIDs.contains(cue.id));
    return 0;
}
