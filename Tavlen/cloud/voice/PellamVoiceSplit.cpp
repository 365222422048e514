#include "Tavlen/cloud/voice/PellamVoiceSplit.h"

#include "Tavlen/cloud/jobs/PellamJobRequest.h"

namespace tavlen {

using mcpkit::JSONValue;

JSONValue PellamVoiceSplit::Slice::storedValue() const {
    return JSONValue::object(
        {{"part", JSONValue::object({{"line", part.line}, {"text", part.text}})}, {"start", start}, {"end", end}});
}

PellamVoiceSplit::Slice PellamVoiceSplit::Slice::fromStored(const JSONValue& value, const std::string& path) {
    const auto fail = [&](const std::string& key, const char* problem) {
        throw PellamStoredFormError(path + key + ": " + problem);
    };
    if (!value.isObject()) fail("", "not an object");
    const JSONValue* part = value["part"];
    if (!part) fail(".part", "missing");
    if (!part->isObject()) fail(".part", "not an object");
    const JSONValue* line = (*part)["line"];
    if (!line) fail(".part.line", "missing");
    const JSONValue* text = (*part)["text"];
    if (!text) fail(".part.text", "missing");
    Slice slice;
    if (const std::optional<std::int64_t> index = line->intValue())
        slice.part.line = *index;
    else
        fail(".part.line", "not an integer");
    if (const std::string* words = text->stringValue())
        slice.part.text = *words;
    else
        fail(".part.text", "not a string");
    for (const auto& [key, member] : {std::pair{"start", &slice.start}, std::pair{"end", &slice.end}}) {
        const JSONValue* number = value[key];
        if (!number) fail(std::string(".") + key, "missing");
        if (!number->isNumber()) fail(std::string(".") + key, "not a number");
        *member = *number->doubleValue();
    }
    return slice;
}

}  // namespace tavlen
