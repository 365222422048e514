// The frame rate's saved form lives with the timeline's other coding.
#include "core/media/ProjectFrameRate.h"

#include "model/timeline/JsonRead.h"

#include <cmath>

namespace tavlen {

nlohmann::ordered_json ProjectFrameRate::toJson() const { return static_cast<int>(value_); }

ProjectFrameRate ProjectFrameRate::fromJson(const nlohmann::ordered_json& j) {
    if (!j.is_number()) throw json::DecodingError("", "expected a whole-number frame rate");
    // A camera's fractional rate (29.97, 23.976, 59.94) is the whole rate it stands for: a
    // fraction is rounded to the nearest whole number, 30 and 30.0 being the same rate.
    const double saved = j.get<double>();
    std::optional<std::int64_t> n = coding::wholeNumber<std::int64_t>(j);
    if (!n && std::isfinite(saved) && std::fabs(saved) < 1e15) n = static_cast<std::int64_t>(std::llround(saved));
    // Whole numbers outside the known rates, however large, read as the fallback.
    const ProjectFrameRate read = n && *n == 60 ? ProjectFrameRate(fps60) : n && *n == 30 ? ProjectFrameRate(fps30) : fallback();
    // Said while a project opens, under the rate's own key.
    coding::ReadAdjustments::note("", saved, static_cast<double>(read.fps()));
    return read;
}

}  // namespace tavlen
