/*
 * Works out what counts as a draft for a model and lists how a request goes beyond it, one
 * sentence per excess, so an empty list means it is within the limits. Resolutions are compared by
 * resolutionSize, not as text. generationActionKey reduces a request to a text that stays equal
 * when only incidental parameters differ.
 */
#include "Tavlen/ai/access/AIDraftLimits.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include <algorithm>

namespace tavlen {

using mcpkit::JSONValue;

std::optional<std::string> draftResolution(const AIDraftModel& model, const std::string& mode) {
    auto listed = model.resolutions.find(mode);
    // A mode with no listed resolutions falls back to the model's default; without one there is no
    // draft resolution, and draftLimitExcess then raises no objection to any.
    if (listed == model.resolutions.end() || listed->second.empty()) {
        auto fallback = model.defaults.find("resolution");
        if (fallback != model.defaults.end())
            if (const std::string* text = fallback->second.stringValue()) return *text;
        return std::nullopt;
    }
    std::vector<std::string> sorted = listed->second;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return resolutionSize(a) < resolutionSize(b); });
    if (model.kind == "image") return sorted.front();
    // Images take the smallest size; other kinds take the smallest that reaches 720, or the
    // largest if none does. Sizes 1080, 480 and 720 give 720, while 360 and 480 give 480.
    auto reaching = std::find_if(sorted.begin(), sorted.end(), [](const std::string& r) { return resolutionSize(r) >= 720; });
    return reaching == sorted.end() ? sorted.back() : *reaching;
}

std::vector<std::string> draftLimitExcess(const JSONValue::Object& params, const AIDraftModel& model) {
    std::vector<std::string> reasons;
    auto param = [&](const char* key) -> const JSONValue* {
        auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    };
    // Used when the request names no mode or gives one that is not text.
    std::string mode = "frames";
    if (const JSONValue* given = param("mode"))
        if (const std::string* text = given->stringValue()) mode = *text;
    if (const JSONValue* given = param("resolution"))
        if (const std::string* requested = given->stringValue())
            if (auto draft = draftResolution(model, mode); draft && resolutionSize(*requested) > resolutionSize(*draft))
                reasons.push_back("Resolution " + *requested + " exceeds this model's draft setting " + *draft + ".");
    // Compared only when the model has a numeric default. With a default of 5, a request for 5
    // passes and 8 adds a reason.
    if (const JSONValue* given = param("duration"))
        if (auto requested = given->doubleValue())
            if (auto fallback = model.defaults.find("duration"); fallback != model.defaults.end())
                if (auto standard = fallback->second.doubleValue(); standard && *requested > *standard)
                    reasons.push_back("Duration " + decimalWithFraction(*requested) + "s exceeds the default " +
                                      decimalWithFraction(*standard) + "s.");
    return reasons;
}

std::string generationActionKey(const AIGenerationRequest& request) {
    // A copy, so the erasing below leaves the request itself complete.
    JSONValue::Object params = request.params;
    // Two requests that differ only in these parameters get the same key; a change to another one,
    // such as the duration, gives a new key.
    for (const char* varying : {"seed", "reference_image_count", "reference_video_count", "reference_video_seconds",
                                "reference_audio_count"})
        params.erase(varying);
    return JSONValue::object({{"kind", request.kind}, {"model", request.model}, {"params", JSONValue(std::move(params))}})
        .encodedString();
}

}  // namespace tavlen
