/*
 * Builds the final subtitles by matching the audible clips of the current timeline with the
 * transcripts of their sources. Each clip's entry comes from the harvest or, failing that, from
 * the cache on disk, and must cover the clip's whole source range before its words are segmented.
 * The per-clip results are then joined into one document. Every refusal is a Failure whose kind
 * selects the message shown to the user.
 */
#include "Tavlen/subtitles/transcription/SubtitleGenerationAssembly.h"

#include "model/project/Localized.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "core/tracks/TranscriptLedger.h"

#include <algorithm>

namespace tavlen::SubtitleGenerationAssembly {

namespace {

std::string messageOf(Failure::Kind kind) {
    switch (kind) {
        case Failure::Kind::noAudibleClips:
            return localized("No audible clips to transcribe.");
        case Failure::Kind::timelineChanged:
            return localized("The timeline changed while generating. Generate again — cached transcription makes rerunning fast.");
        case Failure::Kind::noSpeech:
            // noSpeech leaves the switch for the return below, which also gives the function a
            // value on every path.
            break;
    }
    return localized("No speech was recognized. Try another source language.");
}

}  // namespace

Failure::Failure(Kind kind) : std::runtime_error(messageOf(kind)), kind_(kind) {}

GeneratedSubtitles assemble(const TimelineState& state, const std::unordered_map<std::string, TranscriptCacheEntry>& entries,
                            const std::unordered_set<std::string>& skippedFingerprints,
                            const std::optional<std::unordered_set<platform::Uuid>>& onlySelected,
                            const std::string& localeIdentifier, const SubtitleSegmentationConfig& config) {
    std::vector<SubtitleAudibleClips::SoundClip> clips = SubtitleAudibleClips::collect(state, onlySelected);
    // Clips of skipped sources go before the coverage check; otherwise one unreadable file would
    // be reported as a changed timeline.
    std::erase_if(clips, [&](const auto& clip) { return skippedFingerprints.contains(clip.fingerprint); });
    if (clips.empty()) throw Failure(Failure::Kind::noAudibleClips);

    std::vector<SubtitleClipWindow> windows;
    std::vector<SegmentedSubtitles> segmented;
    // Entries read from disk for clips the harvest did not cover, read once per source.
    std::unordered_map<std::string, TranscriptCacheEntry> cached;
    for (const auto& clip : clips) {
        const TranscriptCacheEntry* entry = nullptr;
        // The harvest's entries win over the disk. The pointer stays valid while cached grows,
        // since rehashing an unordered_map doesn't move its elements.
        if (const auto it = entries.find(clip.fingerprint); it != entries.end()) {
            entry = &it->second;
        } else if (const auto it = cached.find(clip.fingerprint); it != cached.end()) {
            entry = &it->second;
        } else if (auto loaded = TranscriptSidecarStore::load(clip.fingerprint, localeIdentifier, cacheTranscriber,
                                                              cacheConfigVersion)) {
            entry = &cached.emplace(clip.fingerprint, std::move(*loaded)).first->second;
        }
        if (!entry) throw Failure(Failure::Kind::timelineChanged);
        const SourceRange desired{clip.sourceStart, clip.sourceStart + clip.sourceDuration};
        // A clip trimmed outward after the harvest fails here: if it uses 10 to 25 and the
        // transcript covers 10 to 20, the gap from 20 to 25 refuses the whole run.
        if (!TranscriptLedger::gaps({desired}, entry->covered).empty()) throw Failure(Failure::Kind::timelineChanged);
        // The floor of 0.001 keeps a zero or negative speed out of the segmenter. windows and
        // segmented grow together, so equal indexes belong to the same clip.
        windows.emplace_back(clip.clipID, clip.fingerprint, desired.start, desired.end, clip.timelineStart,
                             std::max(clip.speed, 0.001), clip.laneRank);
        segmented.push_back(SubtitleSegmenter::segment(entry->words, windows.back(), config));
    }
    GeneratedSubtitles result = SubtitleSegmenter::assemble(segmented, windows, config);
    if (result.document.cues.empty()) throw Failure(Failure::Kind::noSpeech);
    return result;
}

}  // namespace tavlen::SubtitleGenerationAssembly
