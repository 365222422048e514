/*
 * Turns a timeline into tracks of media plus a list of PlacedClip records, from which the video
 * composition is made at the end. The build works on a sorted copy with resolved transitions: it
 * inserts the main clips, applies their seams, adds the overlay lanes and then the clips' own
 * fades. Only after that can it choose the base videos underneath, because the choice reads the
 * effects set on the records. Media is opened through one asset table per build, on top of a cache
 * that is passed in or shared.
 */
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"

#include "model/rules/OptimizedMediaPlan.h"
#include "model/rules/ResolvedTransitions.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/composition/CompositionInstructions.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using platform::media::Composition;
using platform::media::CompositionTrack;
using platform::media::MediaTime;
namespace Insert = CompositionClipInsert;

namespace {

// Accepts a file URL or a bare absolute path. An empty string, a relative path or a URL that
// FileURL can't turn into a path gives none, and the clip is then left out.
std::optional<std::filesystem::path> pathOf(const std::string& url) {
    if (auto p = FileURL::toPath(url)) return p;
    if (!url.empty() && url.front() == '/') return std::filesystem::path(url);
    return std::nullopt;
}

// A result that isn't null may still be unreadable or have no video track, so callers check all
// three.
std::shared_ptr<const CompositionAsset> assetOf(const std::string& url, BuildAssetTable& assets) {
    auto path = pathOf(url);
    if (!path) return nullptr;
    return assets.asset(*path);
}

}  // namespace

TimelineState VideoEditCompositionBuilder::withResolvedTransitions(const TimelineState& state) {
    return ResolvedTransitions::withResolvedTransitions(state);
}

// Sorting comes before resolving, so that transitions are worked out between clips that are
// neighbours in time. The list is replaced only when it is out of order, and the stable sort keeps
// clips with equal starts in their given order.
TimelineState VideoEditCompositionBuilder::workingTimeline(const TimelineState& state) {
    TimelineState copy = state;
    std::vector<EditClip> clips(copy.mainClips.begin(), copy.mainClips.end());
    if (!std::is_sorted(clips.begin(), clips.end(),
                        [](const EditClip& x, const EditClip& y) { return x.timelineStart < y.timelineStart; })) {
        std::stable_sort(clips.begin(), clips.end(),
                         [](const EditClip& x, const EditClip& y) { return x.timelineStart < y.timelineStart; });
        copy.mainClips = SharedList<EditClip>(std::move(clips));
    }
    return withResolvedTransitions(copy);
}

std::optional<Insert::ChunkTracks> VideoEditCompositionBuilder::chunkTracks(const EditClip& clip,
                                                                            const ProxyChunks& proxies,
                                                                            BuildAssetTable& assets) {
    const auto files = OptimizedMediaCoverage::readyChunks(clip, proxies);
    if (!files) return std::nullopt;
    const double media = OptimizedMediaCoverage::mediaDuration(clip);
    Insert::ChunkTracks out;
    for (const auto& [index, url] : *files) {
        auto asset = assetOf(url, assets);
        // One unusable chunk rejects the whole set; place then passes no chunks and the clip uses
        // its source file throughout.
        if (!asset || !asset->readable || asset->videoTracks.empty()) return std::nullopt;
        // A chunk's frames carry source time, read from its first frame on; the file's own
        // length counts the time before that and may miss its last frame's duration, so the
        // track spans its grid cell: the last frame stays on screen to the cell's end.
        const double cellStart = OptimizedMediaPlan::chunkSeconds * static_cast<double>(index);
        // The last cell is cut to the media that is left: if cells were 10 s and the media 25 s,
        // chunk 2 would start at 20 and span 5 s. An unknown (not finite) media length keeps the
        // full cell.
        double span = OptimizedMediaPlan::chunkSeconds;
        if (std::isfinite(media) && media > cellStart) span = std::min(span, media - cellStart);
        // The track is copied because start and duration are changed below, and the asset's own
        // track must keep its values for other users.
        auto track = std::make_shared<platform::media::SourceTrack>(*asset->videoTracks.front());
        track->start = 0;
        track->duration = span;
        out[static_cast<int>(index)] = std::move(track);
    }
    return out;
}

std::vector<PlacedClip> VideoEditCompositionBuilder::insertBaseSegments(const std::filesystem::path& baseVideo,
                                                                        std::vector<std::pair<double, double>> ranges,
                                                                        std::int64_t layer, Composition& composition,
                                                                        BuildAssetTable& assets, RenderSize size) {
    auto asset = assets.asset(baseVideo);
    if (!asset || !asset->readable || asset->videoTracks.empty()) return {};
    const auto& base = asset->videoTracks.front();
    // Written as a negated comparison so that NaN fails too. These checks come before addTrack, so
    // an unusable base video leaves the composition untouched.
    if (!std::isfinite(base->duration) || !(base->duration > 0)) return {};
    CompositionTrack& track = composition.addTrack(true);
    const double nw = base->naturalWidth > 1 ? base->naturalWidth : 1;
    const double nh = base->naturalHeight > 1 ? base->naturalHeight : 1;
    // The base frame is stretched to fill the canvas, each axis on its own: a 16 × 16 frame on
    // 1920 × 1080 is scaled by 120 and 67.5. The lower limit of 1 above avoids dividing by zero.
    const AffineTransform scale = AffineTransform::scale(size.width / nw, size.height / nh);
    // The track is filled from its start to its end, so the ranges must come in time order.
    std::stable_sort(ranges.begin(), ranges.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<PlacedClip> out;
    for (const auto& [s, e] : ranges) {
        if (!(s < e)) continue;
        const MediaTime q = MediaTime::fromSeconds(std::max(s, 0.0));
        // Time before the range is filled with an empty stretch. A gap of one tick or less comes
        // from rounding and is not filled; the min below then puts the piece at the track's end,
        // so it never starts beyond it.
        if (q > track.end() + MediaTime::tick()) track.insertEmptyTimeRange({track.end(), q - track.end()});
        const MediaTime at = std::min(q, track.end());
        if (!track.insertTimeRange(base->start, base->duration, base, at)) continue;
        // The whole base video is inserted once and then stretched or squeezed to the range: a 1 s
        // base for the range 4 to 6 goes in at 4 and is scaled to 2 s.
        track.scaleTimeRange({at, MediaTime::fromSeconds(base->duration)}, MediaTime::fromSeconds(std::max(e - s, 0.0)));
        PlacedClip p;
        p.clip.sourceURL = FileURL::fromPath(baseVideo);
        p.clip.sourceStart = 0;
        // The record describes the piece after scaling, so its length is that of the range and not
        // that of the base file.
        p.clip.sourceDuration = e - s;
        p.clip.timelineStart = s;
        p.track = track.trackID();
        p.transform = scale;
        p.layer = layer;
        p.preset = ResolvedClipPreset{};
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<CompositionBuild> VideoEditCompositionBuilder::build(const TimelineState& input,
                                                                   std::optional<RenderSize> renderSize,
                                                                   const ProxyChunks& proxies,
                                                                   const Options& options) {
    PerfCounters::count(PerfCounters::Event::compositionBuild);
    const TimelineState state = workingTimeline(input);
    if (state.isEmpty()) return std::nullopt;
    CompositionAssetCache& cache = options.assets ? *options.assets : CompositionAssetCache::shared();
    BlackBaseVideoFactory& bases = options.baseVideos ? *options.baseVideos : BlackBaseVideoFactory::shared();

    CompositionBuild result;
    result.composition = std::make_shared<Composition>();
    Composition& composition = *result.composition;
    if (renderSize) {
        result.renderSize = *renderSize;
    } else {
        const PixelSize canvas = state.canvasSize();
        result.renderSize = {static_cast<double>(canvas.width), static_cast<double>(canvas.height)};
    }
    const RenderSize size = result.renderSize;
    BuildAssetTable assets(cache);
    // Two tracks carry the main clips in turn, since neighbours that overlap in a transition can't
    // share one track.
    const int trackA = composition.addTrack(true).trackID();
    const int trackB = composition.addTrack(true).trackID();
    std::vector<PlacedClip>& placed = result.placed;
    const std::vector<EditClip> mainClips(state.mainClips.begin(), state.mainClips.end());
    // Entry i stays empty when main clip i is skipped or can't be inserted, which is how
    // applySeams learns that it has no picture.
    std::vector<std::optional<std::size_t>> mainIndex(mainClips.size());
    std::vector<std::pair<double, double>> whiteRanges;
    double previousEnd = 0;

    // Inserts one clip; the placed record on success.
    auto place = [&](const EditClip& clip, int trackID, double at, std::int64_t layer) -> std::optional<PlacedClip> {
        auto asset = assetOf(clip.sourceURL, assets);
        // The source file must be readable even when chunks cover the clip, as its video track is
        // passed to the insert along with them.
        if (!asset || !asset->readable || asset->videoTracks.empty()) return std::nullopt;
        const auto chunks = chunkTracks(clip, proxies, assets);
        CompositionTrack* track = composition.track(trackID);
        if (!track) return std::nullopt;
        double end = 0;
        auto first = Insert::insert(asset->videoTracks.front(), chunks ? &*chunks : nullptr, clip, *track, end, at, false);
        if (!first) return std::nullopt;
        // Size and orientation come from the track the insert returned, not from the source asset.
        // A missing size falls back to the canvas size.
        const double nw = first->naturalWidth > 0 ? first->naturalWidth : size.width;
        const double nh = first->naturalHeight > 0 ? first->naturalHeight : size.height;
        const ClipPlacementResult geometry =
            CompositionPlacement::placement(clip, nw, nh, first->preferredTransform, size);
        PlacedClip p;
        p.clip = clip;
        p.track = trackID;
        p.transform = geometry.transform;
        p.cropRect = geometry.cropRect;
        p.geometry = geometry.geometry;
        p.layer = layer;
        p.preset = ResolvedClipPreset{};
        return p;
    };

    for (std::size_t i = 0; i < mainClips.size(); ++i) {
        const EditClip& clip = mainClips[i];
        if (state.mainHidden || clip.isHidden || clip.needsStillConversion) continue;
        const double gap = clip.timelineStart - previousEnd;
        // A gap under 10 ms is closed by moving the insertion point back: after a clip ending at
        // 4.000, one starting at 4.006 goes in at 4.000. Larger gaps stay, and an overlap
        // (negative gap) keeps the clip's own start.
        const double at = gap > 0 && gap < 0.01 ? previousEnd : clip.timelineStart;
        auto record = place(clip, i % 2 == 0 ? trackA : trackB, at, 0);
        if (!record) continue;
        // The index is taken just before the push. It stays valid because later steps in this
        // build only append to the list.
        mainIndex[i] = placed.size();
        placed.push_back(std::move(*record));
        previousEnd = clip.timelineEnd();
    }
    CompositionPlacement::applySeams(mainClips, mainIndex, placed, size, whiteRanges);

    // The layer is the lane's index plus one, above the main track's 0. Hidden and empty lanes
    // still count, so hiding a lane does not change the layers of the others.
    for (std::size_t k = 0; k < state.overlayTracks.size(); ++k) {
        const EditLane& lane = state.overlayTracks[k];
        if (lane.clips.empty() || lane.isHidden) continue;
        const int laneTrack = composition.addTrack(true).trackID();
        std::vector<EditClip> clips;
        for (const EditClip& c : lane.clips)
            if (!c.isHidden) clips.push_back(c);
        // The working copy sorts the main clips only, so each lane is put in start order here
        // before its single track is filled.
        std::stable_sort(clips.begin(), clips.end(),
                         [](const EditClip& x, const EditClip& y) { return x.timelineStart < y.timelineStart; });
        for (const EditClip& clip : clips) {
            if (clip.needsStillConversion) continue;
            if (auto record = place(clip, laneTrack, clip.timelineStart, static_cast<std::int64_t>(k) + 1))
                placed.push_back(std::move(*record));
        }
    }
    CompositionPlacement::applyClipFades(mainClips, placed);

    // Black is needed under the whole timeline as soon as one clip may let it show through: by
    // opacity, a fade, a push, a wipe, a preset or an alpha render. Opacity keys replace the
    // clip's fixed opacity here, and their lowest value counts. From 0.999 up a clip passes as
    // opaque.
    bool baseNeeded = false;
    for (const PlacedClip& p : placed) {
        double lowest = p.clip.opacity;
        if (p.clip.animation && !p.clip.animation->opacity.empty())
            lowest = p.clip.animation->opacity.lowestValue().value_or(lowest);
        const bool presetMoves = p.preset.entrance != ClipPresetKind::none || p.preset.exit != ClipPresetKind::none;
        if (lowest < 0.999 || p.fadeIn || p.fadeOut || p.pushIn || p.pushOut || p.wipeOut || presetMoves ||
            p.clip.hasAlphaRender())
            baseNeeded = true;
    }
    // Measured before any base piece is inserted, so it is the end of the clips alone. If they end
    // at 9.2 in a 10 s timeline and nothing is see-through, black covers just 9.2 to 10; a
    // difference of up to 0.5 ms is ignored.
    double videoEnd = 0;
    for (const CompositionTrack* t : composition.tracks())
        if (t->isVideo()) videoEnd = std::max(videoEnd, t->end().seconds());
    const double duration = state.duration();
    std::optional<std::pair<double, double>> blackRange;
    if (baseNeeded) blackRange = std::make_pair(0.0, duration);
    else if (duration > videoEnd + 0.0005) blackRange = std::make_pair(videoEnd, duration);
    if (blackRange)
        if (auto file = bases.baseVideo("black-base-v1.mp4", 0xFF000000u))
            for (auto& p : insertBaseSegments(*file, {*blackRange}, PlacedClip::blackLayer, composition, assets, size))
                placed.push_back(std::move(p));
    // The ranges were collected by applySeams. The white layer lies just above black and below the
    // main clips, so white shows where those fade out.
    if (!whiteRanges.empty())
        if (auto file = bases.baseVideo("white-base-v1.mp4", 0xFFFFFFFFu))
            for (auto& p : insertBaseSegments(*file, whiteRanges, PlacedClip::whiteLayer, composition, assets, size))
                placed.push_back(std::move(p));

    // Comes after the last insertion, so that the limit applies to the base tracks as well.
    Insert::trimTracks(composition, MediaTime::fromSeconds(std::max(duration, 0.0)));
    for (const CompositionTrack* t : composition.tracks())
        if (t->segments().empty()) composition.removeTrack(t->trackID());
    // With no records, or audio-only ones alone, the video composition stays null, which tells the
    // caller that there is nothing to draw.
    if (std::any_of(placed.begin(), placed.end(), [](const PlacedClip& p) { return !p.clip.isAudioOnly; }))
        result.videoComposition = CompositionInstructions::videoComposition(placed, state.frameRate, size, duration);
    return result;
}

}  // namespace tavlen
