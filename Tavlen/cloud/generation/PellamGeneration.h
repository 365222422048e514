#pragma once
// A cloud generation as it is quoted and submitted: what the AI asked for, its mapping onto a
// catalogue model's parameters with a note for every wish that did not apply, and the checks
// of an ask against a model.
#include "Tavlen/cloud/generation/PellamGenerationKind.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "mcp-kit/JSONValue.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct PellamModel;

struct PellamGeneration {
    using Kind = PellamGenerationKind;

    // What the AI asked for beyond kind and prompt.
    struct Ask {
        // Every field has its own initializer, so that a brace list naming the first few leaves
        // the rest at their defaults.
        std::optional<double> duration{};  // seconds
        std::optional<std::string> resolution{};  // as the AI wrote it
        std::optional<std::string> aspectRatio{};  // "16:9"
        std::optional<bool> instrumental{};
        std::optional<std::string> lyrics{};
        std::optional<bool> generateAudio{};
        // Catalogue switches and values the AI set itself: the Boolean controls, "title",
        // "start_time", "end_time" and "seed".
        mcpkit::JSONValue::Object controls{};
        bool smartDuration = false;  // the service chooses the length
        std::string operation = "generate";  // or "remove_background"
        bool operator==(const Ask&) const = default;
    };

    Kind kind = Kind::image;
    std::string prompt;  // as given, not trimmed
    mcpkit::JSONValue::Object params;  // catalogue parameter name to value
    std::vector<std::string> notes;  // one sentence per ignored ask field, in the order found

    bool operator==(const PellamGeneration&) const = default;

    // Catalogue defaults sent on as they are, in this order; the first nine are also the
    // Boolean controls an ask can set.
    static constexpr std::array<std::string_view, 13> passThroughDefaultKeys{
        "enable_caption",         "enable_dynamic_duration", "disable_music_track", "enable_speech_enhancement",
        "enable_transcription",   "enable_safety_checker",   "sync_mode",           "enable_prompt_expansion",
        "enable_thinking",        "title",                   "start_time",          "end_time",
        "seed"};
    static constexpr std::size_t booleanControlCount = 9;

    // The ask mapped onto the model's parameters, with defaults filled in and a note for each
    // field that does not apply. Never refuses: what can make a request invalid is checked
    // before (validateParams). `sourceAspect` and `targetAspect` are width / height; without a
    // model there are no catalogue defaults, no draft resolution and no resolution spelling.
    static PellamGeneration validate(Kind kind, std::string prompt, const Ask& ask, std::optional<double> sourceAspect,
                                     const PellamModel* model, std::string_view mode,
                                     const PellamReferencePlan* references, double targetAspect);

    // The first problem of the ask against the model as one sentence for the AI, or nothing
    // when the model takes it. Changes nothing.
    static std::optional<std::string> validateParams(const PellamModel& against, const Ask& ask, std::string_view prompt,
                                                     const std::vector<PellamReference>& references,
                                                     const std::optional<std::string>& webURL);
    // validateParams over a plan's files and web address, in the form the catalogue's model
    // choice takes its parameter check. The plan is copied.
    static std::function<std::optional<std::string>(const PellamModel&, const Ask&, std::string_view)>
    parameterCheck(PellamReferencePlan references);

    // The ratio of `ratios` ("w:h") closest to `target` (width / height) on a log scale; the
    // earlier one of equal distance. "16:9" for an empty list, the first entry for a target that
    // is not a positive finite number or when no entry reads as two positive numbers.
    static std::string nearestAspectRatio(const std::vector<std::string>& ratios, double target);

    // One line for approvals: the label, then the kind's settings, joined with " · ".
    std::string summary(std::string_view label) const;

    // The extension (without the dot) of a downloaded result: by content type, else by the
    // URL's path extension, else by kind.
    static std::string fileExtension(const std::optional<std::string>& contentType, std::string_view url, Kind kind);

    // Appends "<field> was ignored: <reason>.".
    void noteIgnored(std::string_view field, std::string_view reason);
};

}  // namespace tavlen
