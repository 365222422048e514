#include "model/timeline/ProjectFrameRate.h"

#include "model/timeline/JsonRead.h"

#include <cmath>

namespace tavlen {

std::optional<ProjectFrameRate> ProjectFrameRate::fromRaw(int raw) {
    switch (raw) {
        case 24: return ProjectFrameRate(fps24);
        case 30: return ProjectFrameRate(fps30);
        case 60: return ProjectFrameRate(fps60);
        default: return std::nullopt;
    }
}

std::string ProjectFrameRate::title() const { return std::to_string(rawValue()) + " fps"; }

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
    return n && *n == 60 ? ProjectFrameRate(fps60) : n && *n == 30 ? ProjectFrameRate(fps30) : fallback();
}

}  // namespace tavlen
