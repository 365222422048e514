/*
 * Gives a job request its JSON forms and checks its film fields. jsonValue() is the base body, and
 * submissionValue() extends it with the inputs, the pin, the seam review, the idempotency key and
 * the credit limit. storedValue() and fromStored() are a pair with key names of their own, so a
 * change to one must be matched in the other. validateOfficialFields() runs the film checks and
 * throws at the first one that fails.
 */
#include "Tavlen/cloud/jobs/PellamJobRequest.h"

#include "Tavlen/cloud/film/PellamFilmRender.h"

#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

JSONValue PellamJobRequest::jsonValue() const {
    JSONValue::Object body;
    body.emplace("kind", kind);
    body.emplace("model", model);
    body.emplace("params", JSONValue(params));
    if (prompt) body.emplace("prompt", *prompt);
    // Inputs belong to this body only when there is a film; submissionValue() adds them in either
    // case.
    if (film) {
        body.emplace("film", film->jsonValue());
        body.emplace("inputs", inputsValue());
    }
    return JSONValue(std::move(body));
}

JSONValue PellamJobRequest::inputsValue() const {
    JSONValue::Object object;
    for (const auto& [name, value] : inputs) object.insert_or_assign(name, value);
    // References go in last, so a non-empty list replaces an input that is itself named
    // "references". An empty list adds no key.
    if (!references.empty()) object.insert_or_assign("references", JSONValue(JSONValue::Array(references)));
    return JSONValue(std::move(object));
}

JSONValue PellamJobRequest::submissionValue() const {
    // The object is copied out before the temporary JSONValue ends with this statement; keeping
    // the pointer instead would leave it dangling.
    JSONValue::Object body = *jsonValue().objectValue();
    // A film body already has "inputs" and others do not, so the value is assigned rather than
    // emplaced. With no inputs at all, an empty object is sent.
    body.insert_or_assign("inputs", inputsValue());
    if (recipePin) body.insert_or_assign("recipe_pin", *recipePin);
    if (seamReview) body.insert_or_assign("seam_review", seamReview->jsonValue());
    body.insert_or_assign("idempotency_key", idempotencyKey);
    if (maxCredits) body.insert_or_assign("max_credits", *maxCredits);
    return JSONValue(std::move(body));
}

JSONValue PellamJobRequest::storedValue() const {
    JSONValue::Object stored;
    stored.emplace("kind", kind);
    stored.emplace("model", model);
    if (prompt) stored.emplace("prompt", *prompt);
    JSONValue::Object inputObject;
    // Inputs and references are stored apart, not merged as inputsValue() does, so that
    // fromStored() can put each back into its own field.
    for (const auto& [name, value] : inputs) inputObject.emplace(name, value);
    stored.emplace("inputs", JSONValue(std::move(inputObject)));
    // Written even when empty, because fromStored() refuses a record without it.
    stored.emplace("references", JSONValue(JSONValue::Array(references)));
    stored.emplace("params", JSONValue(params));
    if (film) stored.emplace("film", film->jsonValue());
    if (recipePin) stored.emplace("recipePin", *recipePin);
    if (seamReview) stored.emplace("seamReview", seamReview->jsonValue());
    // A number that JSON cannot hold never reaches a file: such a limit is left out.
    if (maxCredits && std::isfinite(*maxCredits)) stored.emplace("maxCredits", *maxCredits);
    stored.emplace("idempotencyKey", idempotencyKey);
    return JSONValue(std::move(stored));
}

namespace {

// Builds the error with the path of the member at fault: an input "image" that holds a number
// gives "request.inputs.image: not a string".
[[noreturn]] void refuse(std::string_view key, std::string_view problem) {
    throw PellamStoredFormError("request." + std::string(key) + ": " + std::string(problem));
}

// Only a missing key is refused here. The reference leads into the stored value, and the caller
// checks the kind.
const JSONValue& required(const JSONValue& stored, std::string_view key) {
    const JSONValue* value = stored[key];
    if (!value) refuse(key, "missing");
    return *value;
}

std::string requiredString(const JSONValue& stored, std::string_view key) {
    const std::string* text = required(stored, key).stringValue();
    if (!text) refuse(key, "not a string");
    return *text;
}

// Missing or null: none; present: the reader's value or the error.
const JSONValue* optionalMember(const JSONValue& stored, std::string_view key) {
    const JSONValue* value = stored[key];
    return value && !value->isNull() ? value : nullptr;
}

}  // namespace

// Rebuilds a request from its stored form and throws at the first member that is missing or of the
// wrong kind. The request is a local until the end, so a failed read hands back nothing half
// filled.
PellamJobRequest PellamJobRequest::fromStored(const JSONValue& stored) {
    if (!stored.isObject()) throw PellamStoredFormError("request: not an object");
    PellamJobRequest request;
    request.kind = requiredString(stored, "kind");
    request.model = requiredString(stored, "model");
    if (const JSONValue* prompt = optionalMember(stored, "prompt")) {
        if (!prompt->isString()) refuse("prompt", "not a string");
        request.prompt = *prompt->stringValue();
    }
    const JSONValue::Object* inputs = required(stored, "inputs").objectValue();
    if (!inputs) refuse("inputs", "not an object");
    for (const auto& [name, value] : *inputs) {
        if (!value.isString()) refuse("inputs." + name, "not a string");
        request.inputs.emplace(name, *value.stringValue());
    }
    const JSONValue::Array* references = required(stored, "references").arrayValue();
    if (!references) refuse("references", "not an array");
    request.references = *references;
    const JSONValue::Object* params = required(stored, "params").objectValue();
    if (!params) refuse("params", "not an object");
    request.params = *params;
    // Records without a film, pin, review or limit omit these keys, so absence leaves the field
    // empty, while a present value of the wrong kind is still an error.
    if (const JSONValue* film = optionalMember(stored, "film")) request.film = PellamFilm::decode(*film);
    if (const JSONValue* pin = optionalMember(stored, "recipePin")) {
        if (!pin->isString()) refuse("recipePin", "not a string");
        request.recipePin = *pin->stringValue();
    }
    if (const JSONValue* review = optionalMember(stored, "seamReview"))
        request.seamReview = PellamSeamReview::decode(*review);
    if (const JSONValue* most = optionalMember(stored, "maxCredits")) {
        if (!most->isNumber()) refuse("maxCredits", "not a number");
        request.maxCredits = most->doubleValue();
    }
    // Required, unlike the credit limit: the key is restored as it was stored, and no new one is
    // made up for a record without it.
    request.idempotencyKey = requiredString(stored, "idempotencyKey");
    return request;
}

void PellamJobRequest::validateOfficialFields(bool requirePin) const {
    // Without a film there is nothing to check, but a pin or review on its own is refused, as both
    // refer to a film.
    if (!film) {
        if (recipePin || seamReview)
            throw PellamFilmError("film", "Recipe pins and seam reviews require an official film declaration.");
        return;
    }
    // The record in hand may have been put together in code: it must read back through the
    // strict reader exactly as the AI's JSON would.
    PellamFilm::decode(film->jsonValue());
    // Checks the merged inputs, references included, as they would be sent. The temporary they sit
    // in lives until the call returns.
    film::validateRender(*inputsValue().objectValue(), kind, params, "inputs");
    // With requirePin false, the pin and the review are not looked at, even when they are set.
    if (!requirePin) return;
    if (!recipePin || recipePin->empty() || !seamReview)
        throw PellamFilmError("recipe_pin",
                              "Use the current official quote and explicitly review its seams before submitting.");
    // Safe to dereference only after the test above has found a review; it is then checked against
    // this film.
    PellamSeamReview::check(*film, *seamReview);
}

}  // namespace tavlen
