#pragma once
// The clips of a timeline that can be heard, as the transcription hears them, and the speech
// probe that finds a short window of real speech among them for language detection.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/tracks/TranscriptLedger.h"
#include "platform/system/Uuid.h"

namespace tavlen {

class ExportCancellationToken;

namespace SubtitleAudibleClips {

// One audible clip: its source window, timeline position, speed, lane rank and the transcript
// cache's identity of its source. Two are equal when their clip ids are.
struct SoundClip {
    platform::Uuid clipID;
    std::string name;  // the source's file name without its extension
    std::filesystem::path url;
    std::string fingerprint;
    std::optional<double> knownAssetDuration;
    double sourceStart = 0;
    double sourceDuration = 0;
    double timelineStart = 0;
    double speed = 1;
    std::int64_t laneRank = 0;

    friend bool operator==(const SoundClip& a, const SoundClip& b) { return a.clipID == b.clipID; }
};

struct SkippedClip {
    std::string name;
    std::exception_ptr error;
};

struct ProbeSelection {
    SoundClip clip;
    std::filesystem::path file;  // the probed window's temporary audio file
    SourceRange range;           // the probed window in source seconds
    std::vector<SkippedClip> skipped;
    bool speechFound = false;
};

using ReadWindow = std::function<std::filesystem::path(const SoundClip&, double start, double end)>;
using HasSpeech = std::function<bool(const SoundClip&, const std::filesystem::path& file, double start, double end)>;

// The clips whose file exists, longest used source first (ties keep their order).
std::vector<SoundClip> probeCandidates(const std::vector<SoundClip>& clips);
// `first` followed by the other clips in their order.
std::vector<SoundClip> putFirst(const SoundClip& first, const std::vector<SoundClip>& clips);
// The first probed window with speech, else the first silent one (at most 6 are examined);
// nullopt when no window could be read. Unreadable clips are listed in `skipped`. Throws the
// cancellation error, the reader's infrastructure error and whatever `hasSpeech` throws.
std::optional<ProbeSelection> probe(const std::vector<SoundClip>& clips, const ReadWindow& read,
                                    const HasSpeech& hasSpeech, const ExportCancellationToken& token,
                                    double maxSeconds);

}  // namespace SubtitleAudibleClips
}  // namespace tavlen
