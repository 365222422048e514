/*
 * Builds a PellamGeneration::Ask from a call's arguments. Plain settings go through the typed
 * readers of AIToolArguments; duration and the numeric controls look at the JSON value first,
 * because they also accept forms a typed reader would not tell apart. Settings with a field of
 * their own go there, the rest into the controls map under their argument names. No value is
 * compared with a model's limits here.
 */
#include "Tavlen/ai/cloud/PellamGenerationArguments.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <charconv>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// A text that reads whole as a finite decimal number (an optional sign, digits, a point, an
// exponent), without the locale; hexadecimal and "inf" are refused.
std::optional<double> generationArgumentsDecimal(std::string_view text) {
    text = trimSpacesAndTabs(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes a minus itself, so without this test "--5" would read as 5 and "+-5" as -5.
    // Text that was blank or only a sign ends here too.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double value = 0;
    // The whole text must be consumed: "0x10" stops after the 0 and "12s" after the 12, so both
    // are refused. "1e999" fails as out of range; "inf" and "nan" do parse, which is why isfinite
    // is asked.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

PellamGeneration::Ask PellamGenerationArguments::readArguments(const AIToolArguments& arguments) {
    PellamGeneration::Ask ask;

    const JSONValue* duration = arguments.raw["duration"];
    const std::string* durationText = duration ? duration->stringValue() : nullptr;
    // An absent duration takes the else branch and so does not count as "auto".
    if (duration && (duration->isNull() || (durationText && lower(*durationText) == "auto")))
        ask.smartDuration = true;
    else
        ask.duration = arguments.number("duration");

    ask.resolution = arguments.string("resolution");
    ask.aspectRatio = arguments.string("aspect_ratio");
    ask.instrumental = arguments.boolean("instrumental");
    ask.lyrics = arguments.string("lyrics");
    ask.generateAudio = arguments.boolean("generate_audio");
    ask.operation = arguments.choice("operation", {"generate", "remove_background"}).value_or("generate");

    // Only flags the call gave are stored, false included, so a control left out stays
    // distinguishable from one switched off.
    for (std::size_t i = 0; i < PellamGeneration::booleanControlCount; ++i) {
        const std::string key(PellamGeneration::passThroughDefaultKeys[i]);
        if (auto flag = arguments.boolean(key)) ask.controls[key] = *flag;
    }
    if (auto title = arguments.string("title")) ask.controls["title"] = *title;
    for (const char* key : {"start_time", "end_time", "seed"}) {
        const JSONValue* value = arguments.member(key);
        if (!value) continue;
        std::optional<double> number = value->doubleValue();
        if (number && !std::isfinite(*number)) number.reset();
        // A text is always read by the strict parser, whatever doubleValue gave: "1e3" becomes
        // 1000, "abc" is refused below.
        if (const std::string* text = value->stringValue()) number = generationArgumentsDecimal(*text);
        if (!number) throw AIToolError(std::string(key) + " must be a number.");
        ask.controls[key] = *number;
    }

    if (arguments.boolean("auto_fallback") == true)
        throw AIToolError(
            "Automatic model replacement is disabled. Query the original job; a new generation needs a new approved "
            "budget.");
    return ask;
}

}  // namespace tavlen
