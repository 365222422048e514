/*
 * Turns whole numbers and JSON values into project frame rates. An unsupported number gives
 * nothing from fromRaw() but the fallback from fromJson(), which throws only for a value that is
 * not an integer.
 */
#include "Tavlen/editor/timeline/ProjectFrameRate.h"

#include "Tavlen/editor/timeline/JsonCoding.h"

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

ProjectFrameRate ProjectFrameRate::fromJson(const nlohmann::ordered_json& j) {
    if (!j.is_number_integer()) throw json::DecodingError("", "expected an integer frame rate");
    // Out-of-range integers are still integers: they read as the fallback.
    if (j.is_number_unsigned()) {
        // Compared at full width: narrowed to 32 bits, 4294967326 would turn into 30 and pass as a
        // real rate.
        auto u = j.get<std::uint64_t>();
        return u == 60 ? ProjectFrameRate(fps60) : u == 30 ? ProjectFrameRate(fps30) : fallback();
    }
    auto n = j.get<std::int64_t>();
    return n == 60 ? ProjectFrameRate(fps60) : n == 30 ? ProjectFrameRate(fps30) : fallback();
}

}  // namespace tavlen
