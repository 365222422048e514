/*
 * Flattens a timeline into the list of clips that transcription works on. collect walks the main
 * track, the overlay lanes and the audio lanes, drops hidden lanes and inaudible clips, and turns
 * the rest into SoundClip values that carry a lane rank and a cache fingerprint. audibleClipIDs
 * runs the same walk over a selection, so both answers follow one definition of audible.
 */
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"

#include "model/timeline/TimelineState.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "core/media/FileURL.h"

namespace tavlen::SubtitleAudibleClips {

namespace {

// Writing the volume test as a negated comparison also rejects NaN, which a test for volume <= 0
// would let through.
bool isAudible(const EditClip& clip) {
    if (clip.isHidden || clip.isMuted || !(clip.volume > 0) || clip.stillImageURL) return false;
    return clip.carriesSound();
}

// The clip's file: a "file:" URL as the project stores it, or a plain absolute path. Any other
// URL gives no path, so the source counts as missing and is never read.
std::filesystem::path localFile(std::string_view url) {
    // rfind with position 0 can match only at the start, so this is a prefix test. A URL that
    // can't be converted becomes an empty path.
    if (url.rfind("file:", 0) == 0) return FileURL::toPath(url).value_or(std::filesystem::path());
    std::filesystem::path path{std::string(url)};
    return path.is_absolute() ? path : std::filesystem::path();
}

SoundClip soundClip(const EditClip& clip, std::int64_t laneRank) {
    SoundClip out;
    out.clipID = clip.id;
    out.url = localFile(clip.sourceURL);
    // The name comes from the URL rather than from out.url, so a source whose path came out empty
    // can still be named in messages.
    out.name = std::filesystem::path(FileURL::lastComponent(clip.sourceURL)).stem().string();
    std::optional<std::int64_t> bytes;
    std::optional<double> duration;
    if (clip.info) {
        bytes = clip.info->fileBytes;
        duration = clip.info->duration;
    }
    out.fingerprint = TranscriptSidecarStore::fingerprint(out.url, bytes, duration);
    out.knownAssetDuration = duration;
    out.sourceStart = clip.sourceStart;
    out.sourceDuration = clip.sourceDuration;
    out.timelineStart = clip.timelineStart;
    out.speed = clip.speed;
    out.laneRank = laneRank;
    return out;
}

}  // namespace

std::vector<SoundClip> collect(const TimelineState& state,
                               const std::optional<std::unordered_set<platform::Uuid>>& onlySelected) {
    std::vector<SoundClip> out;
    auto visit = [&](const SharedList<EditClip>& clips, std::int64_t rank) {
        for (const EditClip& clip : clips) {
            if (onlySelected && !onlySelected->contains(clip.id)) continue;
            if (isAudible(clip)) out.push_back(soundClip(clip, rank));
        }
    };
    if (!state.mainHidden) visit(state.mainClips, 0);
    // Ranks are numbered across all lanes, hidden ones included, so hiding a lane doesn't shift
    // the others. With two overlay lanes the main track is 0, the overlays are 1 and 2, and the
    // first audio lane is 3.
    const auto overlays = static_cast<std::int64_t>(state.overlayTracks.size());
    for (std::int64_t i = 0; i < overlays; ++i) {
        const EditLane& lane = state.overlayTracks[static_cast<std::size_t>(i)];
        if (!lane.isHidden) visit(lane.clips, 1 + i);
    }
    for (std::size_t i = 0; i < state.audioTracks.size(); ++i) {
        const EditLane& lane = state.audioTracks[i];
        if (!lane.isHidden) visit(lane.clips, 1 + overlays + static_cast<std::int64_t>(i));
    }
    return out;
}

std::unordered_set<platform::Uuid> audibleClipIDs(const TimelineState& state,
                                                  const std::unordered_set<platform::Uuid>& selected, bool includeLinked) {
    std::unordered_set<platform::Uuid> ids = selected;
    if (includeLinked)
        for (const platform::Uuid& id : selected) ids.merge(state.linkedClipIDs(id));
    std::unordered_set<platform::Uuid> out;
    for (const SoundClip& clip : collect(state, ids)) out.insert(clip.clipID);
    return out;
}

}  // namespace tavlen::SubtitleAudibleClips
