/*
 * Measures a request against a model's cheap draft settings and builds the text that identifies a
 * request. Resolution names are turned into numbers, which order a model's resolutions, pick the
 * draft one and decide whether the asked one is larger. Duration is compared with the model's
 * default directly. The identifying text is independent of these limits.
 */
#include "Tavlen/cloud/catalog/PellamDraftLimits.h"

#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "platform/text/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Every occurrence of `piece` taken out in one pass, as a plain text replacement does it.
std::string draftLimitsWithout(std::string_view text, std::string_view piece) {
    // What is left after a removal is not searched again: "ppxx" without "px" gives "px".
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, piece.size(), piece) == 0) {
            i += piece.size();
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

const JSONValue* draftLimitsMember(const JSONValue::Object& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

}  // namespace

double resolutionSize(std::string_view resolution) {
    std::string lower;
    for (char c : resolution) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "1k") return 1024;
    if (lower == "2k") return 1440;
    if (lower == "4k") return 2160;
    // "px" has to go before "p": "720px" becomes "720", while removing "p" first would leave
    // "720x", which is no number.
    const std::string digits = draftLimitsWithout(draftLimitsWithout(lower, "px"), "p");
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be one finite number, so "1920x1080" gives infinity. Infinity sorts
    // after every readable size and, as a request, exceeds any readable draft.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::numeric_limits<double>::infinity();
    return value;
}

std::optional<std::string> draftResolution(const PellamModel& model, std::string_view mode) {
    std::vector<std::string> sorted = model.resolutions(mode);
    if (sorted.empty()) {
        if (const JSONValue* fallback = draftLimitsMember(model.defaults, "resolution"))
            if (const std::string* text = fallback->stringValue()) return *text;
        return std::nullopt;
    }
    // Stable, so names of equal size such as "2k" and "1440p" keep the model's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return resolutionSize(a) < resolutionSize(b); });
    if (model.kind == "image") return sorted.front();
    // From 480p, 720p and 1080p this takes 720p; from 360p and 480p it falls back to 480p. A name
    // without a readable size also counts as reaching 720, but only after the readable ones.
    auto reaching =
        std::find_if(sorted.begin(), sorted.end(), [](const std::string& r) { return resolutionSize(r) >= 720; });
    return reaching == sorted.end() ? sorted.back() : *reaching;
}

// A setting is judged only when both the request and the model give a usable value; equal values
// are no excess. With a draft of 720p, asking for 1080p gives a reason and asking for 480p gives
// none.
std::vector<std::string> draftLimitExcess(const JSONValue::Object& params, const PellamModel& model) {
    std::vector<std::string> reasons;
    std::string mode = "frames";
    if (const JSONValue* given = draftLimitsMember(params, "mode"))
        if (const std::string* text = given->stringValue()) mode = *text;
    if (const JSONValue* given = draftLimitsMember(params, "resolution"))
        if (const std::string* requested = given->stringValue())
            if (auto draft = draftResolution(model, mode); draft && resolutionSize(*draft) < resolutionSize(*requested))
                reasons.push_back("Resolution " + *requested + " exceeds this model's draft setting " + *draft + ".");
    if (const JSONValue* given = draftLimitsMember(params, "duration"))
        if (auto requested = given->doubleValue())
            if (const JSONValue* fallback = draftLimitsMember(model.defaults, "duration"))
                if (auto standard = fallback->doubleValue(); standard && *standard < *requested)
                    reasons.push_back("Duration " + platform::text::decimalWithFraction(*requested) +
                                      "s exceeds the default " + platform::text::decimalWithFraction(*standard) +
                                      "s.");
    return reasons;
}

std::string generationActionKey(const PellamJobRequest& request) {
    // A copy, so the request keeps its seed and counts. Requests that differ only in the keys
    // erased below get the same text, so adding a key here makes more requests count as equal.
    JSONValue::Object params = request.params;
    for (const char* varying : {"seed", "reference_image_count", "reference_video_count", "reference_video_seconds",
                                "reference_audio_count"})
        params.erase(std::string(varying));
    return JSONValue::object({{"kind", request.kind}, {"model", request.model}, {"params", JSONValue(std::move(params))}})
        .encodedString();
}

}  // namespace tavlen
