#pragma once
// The generated subtitle document, assembled from the timeline as it is when the harvest ends:
// the audible clips are collected again, each clip's transcript must cover the part of the
// source it uses, and each clip's words become cues at its place on the timeline. A timeline
// that changed beyond what was transcribed is refused, so the user generates again.
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "core/tracks/SubtitleSegmenter.h"
#include "core/tracks/TranscriptCacheEntry.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tavlen {

struct TimelineState;

namespace SubtitleGenerationAssembly {

class Failure : public std::runtime_error {
public:
    enum class Kind { noAudibleClips, timelineChanged, noSpeech };
    explicit Failure(Kind kind);
    Kind kind() const { return kind_; }
    friend bool operator==(const Failure& a, const Failure& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

// The transcriber and settings version under which the harvest caches its transcripts.
inline constexpr const char* cacheTranscriber = "SpeechTranscriber";
inline constexpr std::int64_t cacheConfigVersion = 1;

// Throws Failure; nothing is returned in part.
GeneratedSubtitles assemble(const TimelineState& state, const std::unordered_map<std::string, TranscriptCacheEntry>& entries,
                            const std::unordered_set<std::string>& skippedFingerprints,
                            const std::optional<std::unordered_set<platform::Uuid>>& onlySelected,
                            const std::string& localeIdentifier, const SubtitleSegmentationConfig& config);

}  // namespace SubtitleGenerationAssembly
}  // namespace tavlen
