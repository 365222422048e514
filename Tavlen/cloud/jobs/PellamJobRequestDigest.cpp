#include "Tavlen/cloud/jobs/PellamJobRequest.h"

#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// The value with every number JSON cannot hold written as null. Without this one such number
// would turn the whole text into "null", and every request carrying one would share a digest.
JSONValue digestWritable(const JSONValue& value) {
    if (value.isNumber()) return std::isfinite(*value.doubleValue()) ? value : JSONValue();
    if (const JSONValue::Array* array = value.arrayValue()) {
        JSONValue::Array out;
        out.reserve(array->size());
        for (const JSONValue& element : *array) out.push_back(digestWritable(element));
        return JSONValue(std::move(out));
    }
    if (const JSONValue::Object* object = value.objectValue()) {
        JSONValue::Object out;
        for (const auto& [key, member] : *object) out.emplace(key, digestWritable(member));
        return JSONValue(std::move(out));
    }
    return value;
}

}  // namespace

std::string PellamJobRequest::argumentsDigest(const JSONValue& project, double credits) const {
    JSONValue::Object inputObject;
    for (const auto& [name, value] : inputs) inputObject.insert_or_assign(name, value);

    JSONValue::Object digest;
    digest.emplace("request", jsonValue());
    digest.emplace("inputs", JSONValue(std::move(inputObject)));
    digest.emplace("references", JSONValue(JSONValue::Array(references)));
    digest.emplace("credits", credits);
    digest.emplace("context", project);
    if (film) {
        digest.emplace("recipe_pin", recipePin ? JSONValue(*recipePin) : JSONValue());
        digest.emplace("seam_review", seamReview ? seamReview->jsonValue() : JSONValue());
    }
    const JSONValue value(std::move(digest));
    try {
        return "pellam:" + value.encodedData();
    } catch (const mcpkit::JSONError&) {
        return "pellam:" + digestWritable(value).encodedString();
    }
}

}  // namespace tavlen
