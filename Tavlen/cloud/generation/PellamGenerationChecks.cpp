// The checks of a generation's ask against the catalogue model it will be sent to, in the order
// the AI is told about problems: operation, media-only rules, prompt, duration, ratio, controls,
// title, source window, documents, the input-plus-output length.
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "platform/text/DecimalText.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// A null result means the key is absent. A key that is present with a JSON null still gives a
// pointer, so it counts as declared. The pointer leads into the object itself and is good only
// while that entry lives.
const JSONValue* checksMember(const JSONValue::Object& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// Limits are set in Unicode characters, so bytes would overcount: "é" is two bytes in UTF-8 and
// counts as one here.
std::size_t checksScalarCount(std::string_view text) {
    std::size_t count = 0;
    platform::text::utf8::forEach(text, [&](char32_t, std::size_t, std::size_t, bool) { ++count; });
    return count;
}

// A limit in a message as a whole number, the fraction dropped.
std::string checksWhole(double value) {
    // A value such as -0.4 truncates to negative zero, which would print as "-0"; swapping in 0.0
    // drops the sign. The largest finite double has 309 digits in fixed form, so the buffer holds
    // any finite limit.
    const double whole = std::trunc(value);
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, whole == 0 ? 0.0 : whole,
                                      std::chars_format::fixed, 0);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string checksJoined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// The seed's bounds in its specification: "min" / "max" of an object, else the first / last
// number of an array; none otherwise.
bool checksSeedInside(double seed, const JSONValue& specification) {
    // Both bounds are inclusive and a missing one leaves its side open. An array [0, 10] gives 0
    // and 10, so a seed of 10 passes and 11 does not. The array has to run upwards, because the
    // ends are taken by position and not by size.
    std::optional<double> lowest, highest;
    if (const JSONValue* low = specification["min"]) lowest = low->doubleValue();
    if (const JSONValue* high = specification["max"]) highest = high->doubleValue();
    if (const JSONValue::Array* listed = specification.arrayValue()) {
        for (const JSONValue& element : *listed)
            if (auto number = element.doubleValue()) {
                // Entries that are not numbers are passed over until the first number. The loop
                // stops there even when "min" already set the bound, which then stays.
                if (!lowest) lowest = number;
                break;
            }
        for (auto it = listed->rbegin(); it != listed->rend(); ++it)
            if (auto number = it->doubleValue()) {
                if (!highest) highest = number;
                break;
            }
    }
    return (!lowest || *lowest <= seed) && (!highest || seed <= *highest);
}

// The model must declare the control; after that the value is judged by its own form. Numbers and
// flags have rules here, while a string or any other form passes once its key is declared.
std::optional<std::string> checksControl(const PellamModel& model, const std::string& key, const JSONValue& value) {
    const JSONValue* specification = checksMember(model.params, key);
    if (!specification) return model.title + " does not expose " + key + ".";
    if (auto number = value.doubleValue()) {
        if (*number < 0) return key + " must be non-negative.";
        // A fractional seed such as 3.5 differs from its truncated value and is refused before the
        // bounds are read.
        if (key == "seed" && (*number != std::trunc(*number) || !checksSeedInside(*number, *specification)))
            return std::string("seed is outside the catalog's integer range.");
    }
    if (auto flag = value.boolValue())
        if (const JSONValue::Array* listed = specification->arrayValue()) {
            bool allowed = false;
            // Entries that are not flags give an empty optional, which never equals the given
            // flag. With a list of [true], true passes and false is refused; a specification that
            // is no array leaves the flag free.
            for (const JSONValue& element : *listed) allowed = allowed || element.boolValue() == flag;
            if (!allowed) return "Unsupported " + key + " value.";
        }
    return std::nullopt;
}

}  // namespace

// Gives the sentence for the first rule broken, or nothing when the ask fits. Nothing passed in is
// changed, so the same ask can be tried against several models.
std::optional<std::string> PellamGeneration::validateParams(const PellamModel& against, const Ask& ask,
                                                            std::string_view prompt,
                                                            const std::vector<PellamReference>& references,
                                                            const std::optional<std::string>& webURL) {
    const PellamModel& model = against;
    const auto hasParam = [&](std::string_view key) { return checksMember(model.params, key) != nullptr; };
    // A prompt of white space alone counts as no prompt, yet the length limit further down
    // measures the untrimmed text.
    const bool promptEmpty = platform::text::trimWhiteSpace(prompt).empty();

    // Compared first because the rules below branch on the asked operation and make sense only
    // once the model is known to serve it.
    if (const std::string served = model.operation(); served != ask.operation)
        return model.title + " serves operation=" + served + ".";
    // Only the presence of the selector is tested here; the chosen resolution is not compared with
    // the model's choices.
    if (ask.resolution && !hasParam("resolution")) return std::string("This model does not expose a resolution selector.");

    if (model.kind == "lipsync" || ask.operation == "remove_background") {
        if (!promptEmpty) return std::string("This operation takes media, not a prompt.");
        if (ask.duration || ask.aspectRatio || ask.generateAudio || ask.instrumental || ask.lyrics || ask.smartDuration)
            return std::string("This operation does not accept duration, aspect_ratio, generate_audio, instrumental or "
                               "lyrics. Output duration follows the supplied audio/video.");
        // Reached only when the model does declare a resolution, since the earlier test has
        // already turned away the others.
        if (ask.operation == "remove_background" && ask.resolution)
            return std::string("Background removal has no resolution selector; use the actual output dimensions.");
    } else if (promptEmpty && !(model.kind == "image_to_video" && hasParam("smart_duration"))) {
        // A blank prompt is let through for one case outside the media-only operations: an
        // image_to_video model that declares smart_duration.
        return std::string("prompt is required for this model.");
    }

    // The limit itself is allowed: at 500, a prompt of 500 characters passes and 501 is refused. A
    // model that names no limit skips the check.
    if (auto most = model.limit("max_prompt_characters"); most && *most < static_cast<double>(checksScalarCount(prompt)))
        return "prompt exceeds " + checksWhole(*most) + " Unicode characters.";

    if (ask.smartDuration && !hasParam("smart_duration"))
        return std::string("This model does not offer smart duration (null/auto).");
    // Whole seconds are demanded only of models that declare smart_duration; for others a duration
    // of 5.5 passes this point.
    if (hasParam("smart_duration") && ask.duration && *ask.duration != std::trunc(*ask.duration))
        return std::string("duration must be whole seconds or auto for this model.");

    if (ask.aspectRatio) {
        const std::vector<std::string> ratios = model.choices("aspect_ratio");
        // An empty list of choices means the model states none, so any ratio passes. Otherwise the
        // text has to match a choice exactly.
        if (!ratios.empty() && std::find(ratios.begin(), ratios.end(), *ask.aspectRatio) == ratios.end())
            return "aspect_ratio must be one of: " + checksJoined(ratios) + ".";
    }

    for (const auto& [key, value] : ask.controls)
        if (auto refused = checksControl(model, key, value)) return refused;

    const auto control = [&](std::string_view key) { return checksMember(ask.controls, key); };
    if (const JSONValue* title = control("title"))
        if (const std::string* text = title->stringValue())
            if (auto most = model.limit("max_title_characters");
                most && *most < static_cast<double>(checksScalarCount(*text)))
                return "title exceeds " + checksWhole(*most) + " Unicode characters.";

    // The window is checked against the first reference in the video_url role only, and only when
    // its length was measured. The break below ends the search either way.
    for (const PellamReference& reference : references) {
        if (reference.role != "video_url") continue;
        if (reference.duration) {
            const double length = *reference.duration;
            const JSONValue* startValue = control("start_time");
            const JSONValue* endValue = control("end_time");
            const double start = startValue ? startValue->doubleValue().value_or(0) : 0;
            const std::optional<double> end = endValue ? endValue->doubleValue() : std::nullopt;
            // For a 10-second source, a window of 4 to 10 passes, while a start of 10 or an end
            // equal to the start is refused. A missing or non-numeric start counts as 0, and such
            // an end leaves the window open.
            if (!(start < length) || (end && !(start < *end && *end <= length)))
                return std::string("start_time/end_time must be inside the measured source video, with end_time "
                                   "greater than start_time.");
        }
        break;
    }

    bool documents = webURL.has_value();
    for (const PellamReference& reference : references) documents = documents || reference.type == "document";
    // A web page counts like a document. The rule acts only when the catalogue says true, and only
    // a control explicitly set to false breaks it; one left out passes.
    if (const JSONValue* rule = checksMember(model.limits, "document_or_web_requires_thinking");
        documents && rule && rule->boolValue() == true)
        for (const char* key : {"enable_thinking", "enable_prompt_expansion"})
            if (const JSONValue* given = control(key); given && given->boolValue() == false)
                return std::string("Document/page references require thinking and prompt expansion.");

    if (auto most = model.limit("max_input_plus_output_seconds"); ask.duration && most) {
        double videoSeconds = 0;
        for (const PellamReference& reference : references)
            if (reference.type == "video") videoSeconds += reference.duration.value_or(0);
        // The video lengths are summed first and rounded up once. With a limit of 15, an output of
        // 5 and clips of 4.2 and 5.1 give 5 + 10 and pass; rounding each clip would give 16. An
        // unmeasured clip adds nothing, and an ask without a duration skips the check.
        if (*ask.duration + std::ceil(videoSeconds) > *most)
            return "Reference video plus output exceeds the catalog's " + platform::text::decimalWithFraction(*most) +
                   "-second limit.";
    }
    return std::nullopt;
}

std::function<std::optional<std::string>(const PellamModel&, const PellamGeneration::Ask&, std::string_view)>
PellamGeneration::parameterCheck(PellamReferencePlan references) {
    // The plan is moved into the function object, so the check can outlive the caller's plan.
    // Copying the returned function copies the plan with it.
    return [plan = std::move(references)](const PellamModel& model, const Ask& ask, std::string_view prompt) {
        return validateParams(model, ask, prompt, plan.files, plan.webURL);
    };
}

}  // namespace tavlen
