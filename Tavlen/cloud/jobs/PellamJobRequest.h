#pragma once
// What the cloud service is asked to make: quoted first, then submitted. Its quote body is also
// the identity of a quoted request (cache keys, approval digests); its stored form lives in the
// application's own recovery records.
#include "Tavlen/cloud/film/PellamSeamReview.h"
#include "mcp-kit/JSONValue.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen {

// A stored request that lacks a required key or holds one of the wrong type; the message names
// the key path.
class PellamStoredFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PellamJobRequest {
    std::string kind;
    std::string model;
    std::optional<std::string> prompt;
    std::map<std::string, std::string> inputs;
    std::vector<mcpkit::JSONValue> references;
    mcpkit::JSONValue::Object params;
    std::optional<PellamFilm> film;
    std::optional<std::string> recipePin;
    std::optional<PellamSeamReview> seamReview;
    std::optional<double> maxCredits;
    std::string idempotencyKey;

    // The body of POST "quote": kind, model, params, the prompt, and film + inputs only for a film.
    mcpkit::JSONValue jsonValue() const;
    // The "inputs" object: every input as a string, plus "references" when there are any.
    mcpkit::JSONValue inputsValue() const;
    // The body of POST "jobs": the quote body with inputs, pin, seam review, idempotency key and
    // the most credits accepted.
    mcpkit::JSONValue submissionValue() const;

    // The stored form: the field names as keys, absent optionals left out.
    mcpkit::JSONValue storedValue() const;
    // Throws PellamStoredFormError.
    static PellamJobRequest fromStored(const mcpkit::JSONValue& value);

    // The canonical text that confirmation tokens and receipts are bound to: "pellam:" and the
    // compact, key-sorted JSON of the quote body, the inputs, the references, the quoted or
    // approved credits and the caller's context (`project`: file identities, project, output),
    // plus the recipe pin and seam review (null when absent) for a film request only. Two
    // requests share it exactly when everything priced and approved is the same; compared
    // character for character, never hashed.
    std::string argumentsDigest(const mcpkit::JSONValue& project, double credits) const;

    // The official film fields before anything is sent; throws PellamFilmError. Without a film,
    // no pin and no seam review; with one, the film reads back strictly and the render keeps to
    // the official input rules. `requirePin`: a submission also needs the recipe pin and a seam
    // review naming exactly the film's seams, a quote does not.
    void validateOfficialFields(bool requirePin) const;

    bool operator==(const PellamJobRequest&) const = default;
};

}  // namespace tavlen
