#pragma once
// Brings a timeline up to date with still images converted into video clips meanwhile (after an
// undo or redo restored a snapshot taken before the conversion finished).
#include "model/timeline/TimelineState.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

struct ConvertedStills {
    // The project's known probe facts of a media URL; never starts a probe.
    using ProbeLookup = std::function<std::optional<MediaInfo>(const std::string& url)>;
    // The converted clip of an image already in the still-clip cache (never converts).
    using CachedClip = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& image, bool native)>;

    // Every clip whose conversion was outstanding and whose converted clip exists now plays that
    // clip; nothing when no clip changed. `cached` defaults to the still-clip cache.
    static std::optional<TimelineState> withConvertedStills(const TimelineState& state, const ProbeLookup& probes,
                                                            const CachedClip& cached = {});
};

}  // namespace tavlen
