// The sound of a clip for the speech tools: peaks within a deadline, the clip that carries the
// sound, and the stored transcript.
#include "Tavlen/ai/audio/AISpeechCutTool.h"

#include "Tavlen/ai/audio/AIListenCuts.h"
#include "Tavlen/ai/audio/AITranscribeTool.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "core/media/MediaPaths.h"

#include <algorithm>

namespace tavlen {

namespace {

// A damaged negative length plays nothing: the clip ends where it starts.
double playedEnd(const EditClip& clip) { return clip.timelineStart + std::max(clip.sourceDuration, 0.0) / clip.effectiveSpeed(); }

}  // namespace

// Kept as the one test for sound here, so isAudible() and clipPeaks() cannot disagree about which
// clips have any.
bool AISpeechCutTool::carriesSound(const EditClip& clip) { return clip.carriesSound(); }

bool AISpeechCutTool::isAudible(const EditClip& clip) { return carriesSound(clip) && !clip.isMuted && clip.volume > 0; }

// done runs before this returns when the clip carries no sound or its source is not a local file;
// otherwise it is handed to the waveform read, which answers through verdict().
void AISpeechCutTool::clipPeaks(const EditClip& clip, AIListenAudioWindow::Deadline until,
                                std::function<void(ClipPeaks)> done) {
    if (!carriesSound(clip)) return done({});
    std::filesystem::path file;
    try {
        file = MediaPaths::localFilePath(clip.sourceURL.get());
    } catch (const std::exception&) {
        return done({});  // not a local file: nothing Orvik reads
    }
    // The known length is worked out now and captured by value, because clip is only a reference
    // and may be gone when the read answers.
    AIListenCuts::waveformPeaks(file, until, [known = knownLength(clip), done = std::move(done)](
                                                 std::optional<WaveformPeaks> peaks) { done(verdict(std::move(peaks), known)); });
}

// Prefers the media info's duration, then the audio asset's; the clip's own source length comes
// last because it may cover just a part of the file.
double AISpeechCutTool::knownLength(const EditClip& clip) {
    return clip.info ? clip.info->duration : clip.audioAssetDuration.value_or(clip.sourceDuration);
}

// Partial peaks count as usable once they reach within 0.01 s of the known length: with 12 s
// known, 11.995 s of peaks pass and 8 s give stillReading. No peaks at all give the default value,
// as for a clip without sound.
AISpeechCutTool::ClipPeaks AISpeechCutTool::verdict(std::optional<WaveformPeaks> peaks, double knownLength) {
    if (!peaks) return {};
    if (peaks->isComplete || peaks->duration() >= knownLength - 0.01) return {ClipPeaks::Kind::peaks, std::move(peaks)};
    return {ClipPeaks::Kind::stillReading, std::nullopt};
}

// An audible clip stands for itself. Otherwise the first linked clip that is audible and overlaps
// it in time is taken, and without one the clip itself comes back, so the result may still be
// silent.
EditClip AISpeechCutTool::soundClip(const EditClip& clip, const TimelineState& state) {
    if (isAudible(clip)) return clip;
    for (const platform::Uuid& id : state.linkedClipIDs(clip.id)) {
        if (id == clip.id) continue;
        const EditClip* other = state.clip(id);
        // A damaged length of 0 or less plays nothing, so it overlaps nothing.
        if (!other || !(other->sourceDuration > 0)) continue;
        // Strict on both sides, so clips that merely touch do not overlap: 2 to 6 s and 6 to 9 s
        // fail on 6 < 6.
        const bool overlaps = other->timelineStart < playedEnd(clip) && clip.timelineStart < playedEnd(*other);
        if (overlaps && isAudible(*other)) return *other;
    }
    return clip;
}

// Returns nothing when the clip yields no audible record, when no transcripts are stored for the
// language, or when none is stored under the record's fingerprint. The words are returned together
// with the window that places them on the timeline.
std::optional<AISpeechCutTool::Transcript> AISpeechCutTool::transcript(const EditClip& clip, const TimelineState& state,
                                                                       const std::string& language) {
    const auto records = SubtitleAudibleClips::collect(state, std::unordered_set<platform::Uuid>{clip.id});
    if (records.empty()) return std::nullopt;
    const auto& record = records.front();
    const auto stored = AITranscribeTool::storedTranscripts({record}, language);
    if (!stored) return std::nullopt;
    const auto entry = stored->entries.find(record.fingerprint);
    if (entry == stored->entries.end()) return std::nullopt;
    const AITranscribeTool::Target target{record, std::nullopt, std::nullopt};
    return Transcript{entry->second.words, target.window()};
}

}  // namespace tavlen
