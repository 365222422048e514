#pragma once
// One generation model of the service's catalogue, kept mostly as the service sent it, and
// the small readers that plan a request against it.
#include "Tavlen/cloud/catalog/PellamGenerationAsk.h"
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct PellamModel {
    std::string id;     // never empty
    std::string kind;   // never empty: "image", "text_to_video", "music", ...
    std::string title;  // the id when the service gives none
    mcpkit::JSONValue::Object price;
    mcpkit::JSONValue::Object params;
    mcpkit::JSONValue::Object limits;
    mcpkit::JSONValue::Object defaults;
    mcpkit::JSONValue::Object inputs;
    // The whole object as sent, every member included.
    mcpkit::JSONValue::Object metadata;

    bool operator==(const PellamModel&) const = default;

    // One element of the answer's "models": nothing without a non-empty string id and kind.
    static std::optional<PellamModel> decode(const mcpkit::JSONValue& element);

    // The string elements of the array `params` holds under `name`; empty otherwise.
    std::vector<std::string> choices(std::string_view name) const;
    // The resolutions of one input mode ("inputs"."modes".mode."resolution"), else the
    // resolution choices.
    std::vector<std::string> resolutions(std::string_view mode) const;
    // "operation" of the metadata when it is a string, else "generate".
    std::string operation() const;
    // The named member of `limits` when it is a number.
    std::optional<double> limit(std::string_view name) const;
    // The mode's entry of "inputs"."modes" when there are modes; else "limits"."references";
    // else the limits when there are any; else nothing.
    std::optional<mcpkit::JSONValue> referenceLimits(std::string_view mode) const;

    // The metadata with the fields written over it, as AI clients read a model.
    mcpkit::JSONValue jsonValue() const;

    // The coded form: an object of the nine fields, all required.
    mcpkit::JSONValue codedValue() const;
    static std::optional<PellamModel> fromCoded(const mcpkit::JSONValue& value);

    // Why the model does not take the request: the reference check's text unchanged, then the
    // resolution of the plan's mode, then the duration of a video model. Nothing when it does.
    std::optional<std::string> refusal(const PellamGenerationAsk& ask, const PellamReferencePlan& plan,
                                       const PellamModelChecks& checks = {}) const;
    // The same check under the name the generation tool calls it by.
    std::optional<std::string> problem(const PellamGenerationAsk& ask, const PellamReferencePlan& references,
                                       const PellamModelChecks& checks = {}) const {
        return refusal(ask, references, checks);
    }
};

}  // namespace tavlen
