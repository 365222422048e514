#pragma once
// What a clip keeps while it plays an upscaled file: where it came from (to switch back and to
// map times into the original), which tier made the file, when, and what it cost.

#include "model/timeline/JsonCoding.h"
#include "model/timeline/MediaInfo.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavlen {

struct ClipUpscaleRecord {
    ClipUpscaleRecord() = default;
    // A record that leads back to `original`, every other field at its default.
    explicit ClipUpscaleRecord(std::string original) : originalURL(std::move(original)) {}

    // The file before any upscale: an upscale of an upscale still names the first original.
    std::string originalURL;
    // Where the upscaled file begins in the original's time: t there is t + sourceOffset here.
    double sourceOffset = 0;
    std::string tier;  // the id of the tier that made the file
    std::optional<MediaInfo> originalInfo;
    std::optional<std::string> originalRemoteKey;
    std::chrono::system_clock::time_point madeAt{};  // the Unix epoch when never set
    std::optional<double> costUSD;
    std::optional<double> credits;

    // The value of a clip's "upscale" key; dates as the project file writes them (ISO 8601, whole
    // seconds).
    json::Json toJson() const;
    // Throws DecodingError when the record cannot be read: "originalURL" missing or empty, a
    // value of the wrong JSON type, a "madeAt" that is no such date. Unknown keys are ignored.
    static ClipUpscaleRecord fromJson(const json::Json& j);

    // The name shown for a stored tier id ("Topaz Starlight" for "topaz-starlight"); an id not
    // known exactly is shown as it is. Kept with the record so the inspector, below the cloud
    // code, names the tier as the cloud code does.
    static std::string tierTitle(std::string_view id);

    friend bool operator==(const ClipUpscaleRecord&, const ClipUpscaleRecord&) = default;
};

// Puts each number's default in place of one that is not finite.
bool repairNonFinite(ClipUpscaleRecord& value);

}  // namespace tavlen
