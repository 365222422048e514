/*
 * Reads the sound effect settings from one entry of a clips list and works out how to place a
 * sound so that its hit falls on a given moment. parse() returns nothing for an entry without
 * sound_effect and throws an error naming the entry when the settings are wrong. placeHit() is
 * plain arithmetic and needs no parsed request.
 */
#include "Tavlen/ai/audio/AISoundEffectRequest.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "mcp-kit/MCPVocabulary.h"

#include <string>

namespace tavlen {

using mcpkit::JSONValue;

std::optional<AISoundEffectRequest> AISoundEffectRequest::parse(const JSONValue& entry, std::size_t index) {
    const std::string prefix = "clips[" + std::to_string(index) + "]";
    // An entry that is not an object is read as an empty one, so it counts as having no sound
    // effect.
    const AIToolArguments item{entry.isObject() ? entry : JSONValue(JSONValue::Object{})};
    const JSONValue* effect = item.member("sound_effect");
    if (!effect) return std::nullopt;
    if (!effect->isObject()) throw AIToolError(prefix + ".sound_effect must be an object with a preset.");
    const AIToolArguments keys{*effect};
    const std::optional<std::string> preset = keys.choice("preset", mcpkit::MCPVocabulary::soundEffectPresets);
    if (!preset) {
        std::string words;
        for (const std::string& word : mcpkit::MCPVocabulary::soundEffectPresets) words += (words.empty() ? "" : ", ") + word;
        throw AIToolError(prefix + ".sound_effect.preset is required: one of " + words + ".");
    }
    AISoundEffectRequest request;
    // Each word of the vocabulary list needs a matching preset value, since the result is
    // dereferenced directly.
    request.parameters.preset = *presetFromRawValue(*preset);
    request.parameters.duration = keys.number("duration");
    request.parameters.pitch = keys.number("pitch").value_or(1);
    request.parameters.brightness = keys.number("brightness").value_or(0.5);
    request.parameters.size = keys.number("size");
    request.parameters.variation = keys.integer("variation").value_or(0);
    if (const std::optional<std::string> problem = request.parameters.validationMessage())
        throw AIToolError(prefix + ".sound_effect: " + *problem);
    // Read from the clip entry itself, beside sound_effect, while the other settings are inside
    // it.
    request.hitAt = item.number("hit_at");
    request.volumeDB = keys.number("volume_db").value_or(-8);
    return request;
}

// The first value never goes below 0; what is missing moves to the second. With the hit 1.2 s into
// the file, hitAt 5 gives {3.8, 0} and hitAt 0.5 gives {0, 0.7}.
AIHitPlacement placeHit(double hitAt, double hitInFile) {
    const double d = hitAt - hitInFile;
    return d >= 0 ? AIHitPlacement{d, 0} : AIHitPlacement{0, -d};
}

}  // namespace tavlen
