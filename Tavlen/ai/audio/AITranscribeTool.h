#pragma once
// transcribe: what is said where, from the transcript cache that subtitle generation fills too.
// A call answers stored transcripts at once or starts a transcription job and answers its id;
// the next call reads what the job stored. Main thread only.
#include "Tavlen/subtitles/transcription/SubtitleAudibleClips.h"
#include "core/tracks/TimedWord.h"
#include "core/tracks/TranscriptCacheEntry.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavlen {

class SpeechEngine;

class AITranscribeTool {
public:
    using SoundClip = SubtitleAudibleClips::SoundClip;
    using Entries = std::map<std::string, TranscriptCacheEntry>;  // by source fingerprint

    struct Target {
        SoundClip sound;
        std::optional<std::string> id;     // short id; none for a file
        std::optional<std::string> track;  // "V1", "A1", …; none for a file or a clip not found
        // The window through which the sound's source words map onto the timeline.
        SubtitleClipWindow window() const;
    };
    struct Stored {
        std::string language;  // locale identifier
        Entries entries;
    };

    static constexpr const char* transcriber = "SpeechTranscriber";
    static constexpr std::int64_t configVersion = 1;

    // The language each source was transcribed in by this run's jobs; never saved.
    static std::unordered_map<std::string, std::string>& languageByFingerprint();
    // The recogniser whose supported and installed locales the lookups ask (tests hand one in).
    static SpeechEngine& speechEngine();
    static void useSpeechEngine(SpeechEngine* engine);

    // One entry per distinct fingerprint, each covering every clip's whole source window; none
    // when any clip lacks one.
    static std::optional<Entries> storedEntries(const std::vector<SoundClip>& clips, const std::string& localeIdentifier);
    // The one language ("auto" in any case: remembered, else installed, languages decide) in
    // which every clip is covered, with its entries; none on any shortfall.
    static std::optional<Stored> storedTranscripts(const std::vector<SoundClip>& clips, const std::string& language);
};

}  // namespace tavlen
