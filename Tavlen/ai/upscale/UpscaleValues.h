#pragma once
// The values an upscale is described by: target sizes, range choices, tiers, the uses of a file
// on the timeline, the range sent, the request and what the cloud quoted for it.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "model/timeline/MediaInfo.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavlen {

enum class UpscaleTarget { p1080, p1440, p2160 };

// 1080, 1440, 2160.
int height(UpscaleTarget target);
// "1080p", "1440p", "2160p": the tool's word.
std::string toolWord(UpscaleTarget target);
// "1080p", "1440p", "4K": what people read.
std::string displayWord(UpscaleTarget target);
std::optional<UpscaleTarget> upscaleTargetFromToolWord(std::string_view word);

enum class UpscaleRangeChoice { thisClip, longestUse, wholeFile };

// "clip", "longest", "file"; compared exactly, any other word gives none.
std::optional<UpscaleRangeChoice> upscaleRangeChoiceFromToolWord(std::string_view word);
std::string toolWord(UpscaleRangeChoice choice);

struct UpscaleTier {
    std::string id;
    std::string title;
    std::vector<UpscaleTarget> targets;
    std::optional<double> maxSourceSeconds;
    std::optional<double> maxSourceFPS;
    double maxUploadBytes = 0;
    double creditsPerSecond = 0;
    bool lists(UpscaleTarget target) const;
    bool operator==(const UpscaleTier&) const = default;
};

// "topaz-starlight" when offered and listing the target, else the first tier listing it, else
// the first tier; none for no tiers.
std::optional<UpscaleTier> preferredUpscaleTier(const std::vector<UpscaleTier>& tiers, UpscaleTarget target);

// One clip's use of a file: the source seconds it plays.
struct UpscaleUse {
    platform::Uuid clipID;
    double start = 0;
    double end = 0;
    double duration() const { return end - start; }
    bool operator==(const UpscaleUse&) const = default;
};

// The longest use when it is not the clip's own and is more than 0.001 s longer than it.
std::optional<UpscaleUse> longerUpscaleUse(const platform::Uuid& clipID, const std::vector<UpscaleUse>& uses);

// The source range sent to the cloud.
struct UpscaleRange {
    double start = 0;
    double end = 0;
    std::vector<platform::Uuid> coveredClipIDs;
    std::optional<UpscaleUse> chosen;
    bool operator==(const UpscaleRange&) const = default;
};

struct UpscaleRefusal {
    struct TooLong { double limitSeconds = 0; };
    struct FrameRateTooHigh { double limitFPS = 0; };
    struct TargetNotOffered { std::vector<UpscaleTarget> targets; };
    std::variant<TooLong, FrameRateTooHigh, TargetNotOffered> reason;
    std::string message() const;
};

struct MediaSizeValue {
    double width = 0;
    double height = 0;
};

// One tier evaluated for a range choice and target: why it cannot take the source, the job
// request to quote and the size it would give.
struct UpscaleTierRow {
    UpscaleTier tier;
    std::optional<UpscaleRefusal> refusal;
    PellamJobRequest jobRequest;
    MediaSizeValue estimatedSize;
};

struct PellamQuote {
    double credits = 0;
    std::optional<double> typicalSeconds;
    mcpkit::JSONValue::Object plan;  // may hold "output_width" and "output_height"
};

// The quote plan's output size when both sides are numbers above 0, else the estimate.
MediaSizeValue upscaleOutputSize(const std::optional<PellamQuote>& quote, MediaSizeValue estimated);

struct UpscaleRequest {
    std::string originalURL;
    MediaInfo originalInfo;
    UpscaleRange range;
    UpscaleTier tier;
    UpscaleTarget target = UpscaleTarget::p1080;
    double credits = 0;
    std::optional<double> typicalSeconds;
    std::vector<std::string> fallbackFolders;
    // The tier's title, " · ", the target as people read it, " · ", the range's length "%.1f s".
    std::string summary() const;
};

// Rounded to `decimals` places with halves away from zero; a value that does not stay finite
// when scaled is given back as it is.
double roundedHalfAway(double value, int decimals);
// "%.1f" without the locale.
std::string oneDecimal(double value);

}  // namespace tavlen
