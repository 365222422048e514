#pragma once
// The upscale values the panel and the AI tool share: the tool's words for targets and range
// choices, one tier evaluated for a request, the quoted output size and the request's summary.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/cloud/upscale/UpscaleRequest.h"
#include "Tavlen/cloud/upscale/UpscaleTier.h"
#include "model/rules/UpscaleRange.h"
#include "model/timeline/MediaInfo.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavlen {

// "1080p", "1440p", "2160p": the tool's word.
std::string toolWord(UpscaleTarget target);
std::optional<UpscaleTarget> upscaleTargetFromToolWord(std::string_view word);

// "clip", "longest", "file"; compared exactly, any other word gives none.
std::optional<UpscaleRangeChoice> upscaleRangeChoiceFromToolWord(std::string_view word);
std::string toolWord(UpscaleRangeChoice choice);

struct MediaSizeValue {
    double width = 0;
    double height = 0;
    friend bool operator==(const MediaSizeValue&, const MediaSizeValue&) = default;
};

struct UpscalePanelModel;

// One tier evaluated for a range choice and target: why it cannot take the source, the job
// request to quote and the size it would give.
// A row is known by its tier's id.
struct UpscaleTierRow {
    UpscaleTier tier;
    std::optional<UpscaleRefusal> refusal;
    // The request whose price is asked; the one submitted later comes from the same builder.
    PellamJobRequest jobRequest;
    MediaSizeValue estimatedSize;

    friend bool operator==(const UpscaleTierRow&, const UpscaleTierRow&) = default;

    // One row per tier, in the list's order: each tier's own range for the choice (its length
    // limit trims the handles), its refusal (target, then frame rate, then length), a request
    // with a fresh idempotency key, and the one size every row expects before a price is known.
    static std::vector<UpscaleTierRow> rows(const std::vector<UpscaleTier>& tiers, UpscaleRangeChoice choice,
                                            UpscaleTarget target, const UpscalePanelModel& model);
};

// The quote plan's output size ("output_width", "output_height") when both sides are numbers above 0, else the estimate.
MediaSizeValue upscaleOutputSize(const std::optional<PellamQuote>& quote, MediaSizeValue estimated);

// The tier's title, " · ", the target as people read it, " · ", the range's length "%.1f s".
std::string upscaleSummary(const UpscaleRequest& request);

// Rounded to `decimals` places with halves away from zero; a value that does not stay finite
// when scaled is given back as it is.
double roundedHalfAway(double value, int decimals);
// "%.1f" without the locale.
std::string oneDecimal(double value);

}  // namespace tavlen
