/*
 * Swaps finished conversions into a copy of the timeline. For each clip still waiting it looks up
 * the converted file, then points the clip at it, clears the waiting flag and adds the probe facts
 * if they are known.
 */
#include "Tavlen/media/playback/ConvertedStills.h"

#include "Tavlen/media/frames/StillImageConversion.h"
#include "model/project/StillImageClipFactory.h"
#include "model/project/VideoEditProjectIO.h"
#include "core/media/FileURL.h"
#include "core/media/MediaPaths.h"

namespace tavlen {

std::optional<TimelineState> ConvertedStills::withConvertedStills(const TimelineState& state, const ProbeLookup& probes,
                                                                 const CachedClip& cached) {
    const CachedClip lookup = cached ? cached : CachedClip(&StillImageClipFactory::cachedConvertedClip);
    TimelineState work = state;
    bool changed = false;
    // The loop reads the untouched input while the edits go into `work`, so replacing a clip list
    // cannot disturb the iteration.
    for (const EditClip& clip : state.allClips()) {
        if (!clip.needsStillConversion || !clip.stillImageURL) continue;
        std::filesystem::path image;
        try {
            image = MediaPaths::localFilePath(*clip.stillImageURL);
        } catch (const std::exception&) {
            continue;  // not a local picture: nothing can have been converted
        }
        const auto converted = lookup(image, VideoEditProjectIO::wantsNativeResolution(clip));
        if (!converted) continue;
        const std::string url = FileURL::fromPath(*converted);
        // Without a lookup or a known probe, the clip keeps the media facts it had.
        const std::optional<MediaInfo> info = probes ? probes(url) : std::nullopt;
        const auto where = work.location(clip.id);
        if (!where) continue;
        // The track's clips are copied, changed and set back as a whole.
        std::vector<EditClip> clips = work.clips(where->track);
        EditClip& c = clips[where->clipIndex];
        c.sourceURL = url;
        c.needsStillConversion = false;
        if (info) c.info = info;
        work.setClips(std::move(clips), where->track);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return work;
}

}  // namespace tavlen
