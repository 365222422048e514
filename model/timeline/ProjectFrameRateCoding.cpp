// The frame rate's saved form lives with the timeline's other coding.
#include "core/media/ProjectFrameRate.h"

#include "model/timeline/JsonRead.h"

#include <cmath>

namespace tavlen {

nlohmann::ordered_json ProjectFrameRate::toJson() const { return static_cast<int>(value_); }

ProjectFrameRate ProjectFrameRate::fromJson(const nlohmann::ordered_json& j) {
    // A whole number, however it is written: 30 and 30.0 are the same rate.
    if (!j.is_number()) throw json::DecodingError("", "expected a whole-number frame rate");
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d)) throw json::DecodingError("", "expected a whole-number frame rate");
    }
    // Whole numbers outside the known rates, however large, read as the fallback.
    const std::optional<std::int64_t> n = coding::wholeNumber<std::int64_t>(j);
    const ProjectFrameRate read = n && *n == 60 ? ProjectFrameRate(fps60) : n && *n == 30 ? ProjectFrameRate(fps30) : fallback();
    // Said while a project opens, under the rate's own key.
    coding::ReadAdjustments::note("", j.get<double>(), static_cast<double>(read.fps()));
    return read;
}

}  // namespace tavlen
