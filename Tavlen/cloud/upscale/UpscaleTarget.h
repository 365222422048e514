#pragma once
// The output resolution classes of a cloud upscale, named by the output's short side, with the
// service's name for each, the name people read and the output frame size for a source.
#include "model/timeline/MediaInfo.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

// Ordered by the raw value, the output's short side in pixels.
enum class UpscaleTarget { p1080 = 1080, p1440 = 1440, p2160 = 2160 };

inline constexpr std::array<UpscaleTarget, 3> allUpscaleTargets{UpscaleTarget::p1080, UpscaleTarget::p1440,
                                                                 UpscaleTarget::p2160};

// 1080, 1440, 2160: also the target's saved form.
constexpr int rawValue(UpscaleTarget target) { return static_cast<int>(target); }
std::optional<UpscaleTarget> upscaleTargetFromRaw(int raw);

// "1080p", "2K", "4K": the service's words in its catalogue and in a request's "target".
std::string catalogKey(UpscaleTarget target);
// The exact texts above (case matters); any other text gives none.
std::optional<UpscaleTarget> upscaleTargetFromCatalogKey(std::string_view key);
// "1080p", "1440p", "4K": what people read.
std::string label(UpscaleTarget target);

// The output frame for a source shown at `source` pixels: scaled so the short side (at least 1)
// reaches the target, each side rounded to the nearest even number and at least 2.
MediaSize outputSize(UpscaleTarget target, MediaSize source);

}  // namespace tavlen
