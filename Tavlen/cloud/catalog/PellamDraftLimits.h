#pragma once
// Which settings of a paid generation request go beyond a catalogue model's low-cost draft
// setting, and the canonical text that approvals and confirmation tokens of a request are bound to.
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct PellamModel;
struct PellamJobRequest;

// The size a resolution names: "1k" 1024, "2k" 1440, "4k" 2160 (any letter case),
// else the number left after removing "px" and then "p"; +infinity for a text that names no size.
double resolutionSize(std::string_view resolution);

// The model's draft resolution for an input mode: of its resolutions for that mode, the smallest
// for an image model, else the smallest of at least 720 lines, else the largest; without any,
// its default "resolution" when that is a text.
std::optional<std::string> draftResolution(const PellamModel& model, std::string_view mode);

// Why the params are more than a draft of the model, resolution first, then duration; empty when
// they are not.
std::vector<std::string> draftLimitExcess(const mcpkit::JSONValue::Object& params, const PellamModel& model);

// Kind, model and params without the keys that vary between otherwise equal requests (seed,
// reference counts and seconds), as compact sorted JSON text. Prompt, inputs and references
// are not part of it.
std::string generationActionKey(const PellamJobRequest& request);

}  // namespace tavlen
