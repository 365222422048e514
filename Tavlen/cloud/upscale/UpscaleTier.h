#pragma once
// One upscale model of the service's catalogue as the panel and the AI offer it: its output
// targets, its limits and its listed prices; whether it takes a request, the default tier for a
// target, and the names of known tier ids.
#include "Tavlen/cloud/upscale/UpscaleRefusal.h"
#include "Tavlen/cloud/upscale/UpscaleTarget.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class PellamCatalog;
struct PellamModel;

struct UpscaleTier {
    std::string id;     // the catalogue model's id, sent as the request's model
    std::string title;  // the catalogue model's title
    std::vector<UpscaleTarget> targets;  // ascending, never empty
    std::optional<double> maxSourceSeconds;  // handles included
    std::optional<double> maxSourceFPS;
    std::optional<std::int64_t> maxUploadBytes;  // the largest trimmed source the service accepts
    // Listed prices, for information only: what is shown and charged is the service's quote.
    std::map<UpscaleTarget, double> creditsPerSecond;

    friend bool operator==(const UpscaleTier&, const UpscaleTier&) = default;

    bool offers(UpscaleTarget target) const;

    // A model of kind "upscale" with at least one known target; none otherwise.
    static std::optional<UpscaleTier> fromModel(const PellamModel& model);
    // The catalogue's upscale models that read as tiers, in catalogue order; may be empty.
    static std::vector<UpscaleTier> tiers(const PellamCatalog& catalog);

    // Why the tier cannot upscale `seconds` of a source at `sourceFPS` to `target`: the target
    // first, then the frame rate (0.01 fps of slack), then the length (0.001 s of slack).
    std::optional<UpscaleRefusal> refusal(UpscaleTarget target, double seconds, double sourceFPS) const;

    // "topaz-starlight" when it offers the target, else the first tier that does, else the first.
    static std::optional<UpscaleTier> preferred(const std::vector<UpscaleTier>& tiers, UpscaleTarget target);

    // The name shown for a stored tier id; an id not known exactly is shown as it is.
    static std::string displayTitle(std::string_view id);
};

}  // namespace tavlen
