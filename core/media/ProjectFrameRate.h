#pragma once
// The timeline's frame rate: the grid for preview frames, snapping tolerances and
// frame-accurate edits. Saved as a bare JSON integer.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavlen {

// A media time of `value` / `timescale` seconds.
struct RationalTime {
    std::int64_t value = 0;
    std::int32_t timescale = 1;
    bool operator==(const RationalTime&) const = default;
};

class ProjectFrameRate {
public:
    enum Value : int { fps24 = 24, fps30 = 30, fps60 = 60 };

    constexpr ProjectFrameRate(Value v = fps24) : value_(v) {}

    // Only 24, 30 and 60 construct a rate.
    static std::optional<ProjectFrameRate> fromRaw(int raw);
    static constexpr ProjectFrameRate fallback() { return fps24; }
    static constexpr std::array<Value, 3> allCases() { return {fps24, fps30, fps60}; }

    constexpr int rawValue() const { return value_; }
    constexpr int fps() const { return value_; }
    constexpr int id() const { return value_; }
    constexpr Value value() const { return value_; }
    std::string title() const;
    double secondsPerFrame() const { return 1.0 / static_cast<double>(value_); }
    double halfFrameTolerance() const { return 0.5 / static_cast<double>(value_); }
    RationalTime frameDurationRational() const { return {1, static_cast<std::int32_t>(value_)}; }

    // Reading takes any number: a fraction is rounded to the nearest whole number, then 60
    // and 30 are themselves and every other whole number is 24. A value that is not a
    // number throws tavlen::json::DecodingError. Defined with the
    // timeline's coding (TavlenTimeline): only code that links it reads or writes the rate.
    static ProjectFrameRate fromJson(const nlohmann::ordered_json& j);
    nlohmann::ordered_json toJson() const;

    constexpr bool operator==(const ProjectFrameRate&) const = default;

private:
    Value value_;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ProjectFrameRate> {
    std::size_t operator()(const tavlen::ProjectFrameRate& r) const noexcept {
        return std::hash<int>()(r.rawValue());
    }
};
