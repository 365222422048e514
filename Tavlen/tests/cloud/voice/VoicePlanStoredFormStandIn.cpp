// The stored form of voice batches and plans, for these tests only, until the plan's own
// implementation is in the tree; once it is, this file compiles to nothing. It follows the
// declared forms exactly, so the checkpoint's tests mean the same with either.
#if !__has_include("Tavlen/cloud/voice/PellamVoicePlan.cpp")
#include "Tavlen/cloud/voice/PellamVoicePlan.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {
namespace planstandin {

// Does not return, and callers rely on that: they dereference a pointer or an optional right after
// the check that calls this.
[[noreturn]] void refuse(const std::string& path, const char* problem) {
    throw PellamStoredFormError(path + ": " + problem);
}

// The reference points into the given value, which must outlive it. The message carries the path
// and the key, so a batch without parts reads "speech.parts: missing".
const JSONValue& member(const JSONValue& value, const char* key, const std::string& path) {
    if (!value.isObject()) refuse(path, "not an object");
    const JSONValue* found = value[key];
    if (!found) refuse(path + "." + key, "missing");
    return *found;
}

}  // namespace planstandin
}  // namespace

// The key names written here are the ones fromStored looks up, so the two functions must change
// together.
JSONValue PellamVoiceBatch::storedValue() const {
    JSONValue::Array elements;
    for (const Part& part : parts) elements.push_back(JSONValue::object({{"line", part.line}, {"text", part.text}}));
    return JSONValue::object({{"parts", std::move(elements)}});
}

PellamVoiceBatch PellamVoiceBatch::fromStored(const JSONValue& value) {
    using namespace planstandin;
    const JSONValue::Array* elements = member(value, "parts", "speech").arrayValue();
    if (!elements) refuse("speech.parts", "not an array");
    PellamVoiceBatch batch;
    // A part lacking a key is refused by member(), one with a wrong type by the check below. An
    // empty array is accepted and gives a batch without parts.
    for (const JSONValue& element : *elements) {
        const std::optional<std::int64_t> line = member(element, "line", "speech.parts").intValue();
        const std::string* text = member(element, "text", "speech.parts").stringValue();
        if (!line || !text) refuse("speech.parts", "a part needs an integer line and a text");
        batch.parts.push_back({*line, *text});
    }
    return batch;
}

// Each batch keeps its speech next to the request made from it, and both write their own stored
// form.
JSONValue PellamVoicePlan::storedValue() const {
    JSONValue::Array elements;
    for (const Batch& batch : batches)
        elements.push_back(JSONValue::object({{"speech", batch.speech.storedValue()}, {"request", batch.request.storedValue()}}));
    return JSONValue::object({{"model", model.codedValue()}, {"language", language}, {"batches", std::move(elements)}});
}

// Each member is checked before it is used, and the plan is a local object, so a refusal leaves
// the caller with nothing half read. Errors inside a batch name "plan.batches" without its index.
PellamVoicePlan PellamVoicePlan::fromStored(const JSONValue& value) {
    using namespace planstandin;
    PellamVoicePlan plan;
    const std::optional<PellamModel> model = PellamModel::fromCoded(member(value, "model", "plan"));
    if (!model) refuse("plan.model", "not a model");
    plan.model = *model;
    const std::string* language = member(value, "language", "plan").stringValue();
    if (!language) refuse("plan.language", "not a string");
    plan.language = *language;
    const JSONValue::Array* elements = member(value, "batches", "plan").arrayValue();
    if (!elements) refuse("plan.batches", "not an array");
    for (const JSONValue& element : *elements)
        plan.batches.push_back({PellamVoiceBatch::fromStored(member(element, "speech", "plan.batches")),
                                PellamJobRequest::fromStored(member(element, "request", "plan.batches"))});
    return plan;
}

}  // namespace tavlen
#endif
