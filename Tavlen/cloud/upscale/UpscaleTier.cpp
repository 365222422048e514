/*
 * Builds upscale tiers from catalogue models and decides which can take a request. tiers() passes
 * each upscale model through fromModel, which gives nothing for a model without a known target;
 * refusal() checks a request against one tier's limits, and preferred() picks a tier for a target.
 * A limit the catalogue leaves out is not enforced.
 */
#include "Tavlen/cloud/upscale/UpscaleTier.h"

#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "model/timeline/ClipUpscaleRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tavlen {

namespace {

// A byte limit as an integer, the fraction dropped; a limit that is not finite or does not fit
// 64 bits sets no limit rather than a wrong one.
std::optional<std::int64_t> byteLimit(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    const double whole = std::trunc(*value);
    // The bound lies just under the largest 64-bit value, about 9.22e18, so the cast below cannot
    // overflow.
    if (whole < -9.2e18 || whole > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

}  // namespace

bool UpscaleTier::offers(UpscaleTarget target) const {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

std::optional<UpscaleTier> UpscaleTier::fromModel(const PellamModel& model) {
    if (model.kind != "upscale") return std::nullopt;
    UpscaleTier tier;
    // A choice with an unknown key is skipped, so a model that also lists other targets still
    // yields a tier from the known ones.
    for (const std::string& choice : model.choices("target"))
        if (const auto target = upscaleTargetFromCatalogKey(choice)) tier.targets.push_back(*target);
    if (tier.targets.empty()) return std::nullopt;

    if (const auto prices = model.price.find("credits_by_target"); prices != model.price.end())
        if (const mcpkit::JSONValue::Object* entries = prices->second.objectValue())
            for (const auto& [key, value] : *entries) {
                const auto target = upscaleTargetFromCatalogKey(key);
                const auto credits = value.isNumber() ? value.doubleValue() : std::nullopt;
                // A price is stored even when its target is not in targets, and an offered target
                // may have no price, so a lookup must allow for a missing entry.
                if (target && credits) tier.creditsPerSecond[*target] = *credits;
            }

    tier.id = model.id;
    tier.title = model.title;
    std::sort(tier.targets.begin(), tier.targets.end(),
              [](UpscaleTarget a, UpscaleTarget b) { return rawValue(a) < rawValue(b); });
    tier.maxSourceSeconds = model.limit("max_source_seconds");
    tier.maxSourceFPS = model.limit("max_source_fps");
    tier.maxUploadBytes = byteLimit(model.limit("max_upload_bytes"));
    return tier;
}

std::vector<UpscaleTier> UpscaleTier::tiers(const PellamCatalog& catalog) {
    std::vector<UpscaleTier> out;
    for (const PellamModel& model : catalog.modelsOfKind("upscale"))
        if (auto tier = fromModel(model)) out.push_back(std::move(*tier));
    return out;
}

// Reports only the first problem found: target, then frame rate, then length. The margins leave
// room for rounding: with a limit of 60 fps, 60.005 passes and 60.02 is refused; with 30 s,
// 30.0005 passes and 30.002 is refused. maxUploadBytes plays no part here.
std::optional<UpscaleRefusal> UpscaleTier::refusal(UpscaleTarget target, double seconds, double sourceFPS) const {
    if (!offers(target)) return UpscaleRefusal{UpscaleRefusal::TargetNotOffered{targets}};
    if (maxSourceFPS && *maxSourceFPS + 0.01 < sourceFPS) return UpscaleRefusal{UpscaleRefusal::FrameRateTooHigh{*maxSourceFPS}};
    if (maxSourceSeconds && seconds > *maxSourceSeconds + 0.001)
        return UpscaleRefusal{UpscaleRefusal::TooLong{*maxSourceSeconds}};
    return std::nullopt;
}

std::optional<UpscaleTier> UpscaleTier::preferred(const std::vector<UpscaleTier>& tiers, UpscaleTarget target) {
    if (tiers.empty()) return std::nullopt;
    const auto starlight =
        std::find_if(tiers.begin(), tiers.end(), [](const UpscaleTier& t) { return t.id == "topaz-starlight"; });
    if (starlight != tiers.end() && starlight->offers(target)) return *starlight;
    // Without that tier, or when it lacks the target, list order decides: the first tier offering
    // the target wins.
    for (const UpscaleTier& tier : tiers)
        if (tier.offers(target)) return tier;
    // This fallback does not offer the target, so a caller still has to ask refusal() about the
    // tier it gets.
    return tiers.front();
}

std::string UpscaleTier::displayTitle(std::string_view id) { return ClipUpscaleRecord::tierTitle(id); }

}  // namespace tavlen
