// The frame rate's saved form lives with the timeline's other coding.
#include "core/media/ProjectFrameRate.h"

#include "model/timeline/JsonRead.h"

#include <cmath>

namespace tavlen {

nlohmann::ordered_json ProjectFrameRate::toJson() const { return static_cast<int>(value_); }

ProjectFrameRate ProjectFrameRate::fromJson(const nlohmann::ordered_json& j) {
    if (!j.is_number()) throw json::DecodingError("", "expected a whole-number frame rate");
    // 30 and 30.0 are the same rate; a fraction (29.97) is no rate the timeline keeps.
    const double saved = j.get<double>();
    if (std::isfinite(saved) && saved != std::trunc(saved))
        throw json::DecodingError("", "expected a whole-number frame rate");
    const std::optional<std::int64_t> n = coding::wholeNumber<std::int64_t>(j);
    // Whole numbers outside the known rates, however large, read as the fallback: that is the
    // rate's ordinary reading, not a repair, so nothing is said and the file stays as it is.
    return n && *n == 60 ? ProjectFrameRate(fps60) : n && *n == 30 ? ProjectFrameRate(fps30) : fallback();
}

}  // namespace tavlen
