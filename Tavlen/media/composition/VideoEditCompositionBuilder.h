#pragma once
// Turns one timeline into what shows its picture: a composition of the visible main-track and
// overlay-lane clips over black (and, for white fades, white) base videos, and the video
// composition that places, crops, fades and moves each clip. Never fails: a clip whose media
// can't be read is left out. Runs on a worker thread; keeps nothing between builds.
#include "model/rules/OptimizedMediaCoverage.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/composition/CompositionAssets.h"
#include "Tavlen/media/composition/CompositionClipInsert.h"
#include "Tavlen/media/composition/PlacedClip.h"
#include "platform/media/Composition.h"
#include "platform/media/VideoComposition.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class BlackBaseVideoFactory;

// Source file URL → chunk index → chunk file URL: the finished optimized-media chunks.
using ProxyChunks = OptimizedMediaCoverage::ReadyMap;

struct CompositionBuild {
    std::shared_ptr<platform::media::Composition> composition;
    std::shared_ptr<platform::media::VideoComposition> videoComposition;  // null: nothing to draw
    RenderSize renderSize;
    std::vector<PlacedClip> placed;  // what the video composition was made from
};

namespace VideoEditCompositionBuilder {

struct Options {
    BlackBaseVideoFactory* baseVideos = nullptr;  // null: BlackBaseVideoFactory::shared()
    CompositionAssetCache* assets = nullptr;      // null: CompositionAssetCache::shared()
};

// None exactly when the timeline is empty.
std::optional<CompositionBuild> build(const TimelineState& state, std::optional<RenderSize> renderSize,
                                      const ProxyChunks& proxies, const Options& options = {});

// The working copy: main clips in start order and transitions resolved into overlaps.
TimelineState workingTimeline(const TimelineState& state);
// The timeline's resolved transitions (ResolvedTransitions::withResolvedTransitions): blend
// seams of touching visible clips overlap by their resolved length, from spare source media
// where there is some and holding the edge frames for the rest; black fades become fades.
TimelineState withResolvedTransitions(const TimelineState& state);

// The first video track of every ready chunk the clip's live window needs; none when the
// clip is not wholly covered or one of its chunks can't be opened (the ready map may still
// name chunks the cache has evicted since), so the clip is built from its source file.
std::optional<CompositionClipInsert::ChunkTracks> chunkTracks(const EditClip& clip, const ProxyChunks& proxies,
                                                               BuildAssetTable& assets);
// One placed base piece (no effects) per range inserted into a new track stretched from
// `baseVideo`.
std::vector<PlacedClip> insertBaseSegments(const std::filesystem::path& baseVideo,
                                           std::vector<std::pair<double, double>> ranges, std::int64_t layer,
                                           platform::media::Composition& composition, BuildAssetTable& assets,
                                           RenderSize size);

}  // namespace VideoEditCompositionBuilder

}  // namespace tavlen
