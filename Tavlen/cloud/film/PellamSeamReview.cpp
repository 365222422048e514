/*
 * Reads, writes and compares the seam fingerprints and the recipe quote that carries them. A quote
 * arrives through decode, is kept through storedValue and fromStored, and passes verify against
 * the film and the caller's acknowledgement before a submission. Both quote readers hand the
 * nested review to the same decoder, so a review has one form on the wire and in storage. Failures
 * are PellamFilmError, naming the field at fault.
 */
#include "Tavlen/cloud/film/PellamSeamReview.h"

#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "core/coding/IsoDate.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// A missing member and an explicit null both mean no seam on that side. Anything else must be
// non-empty text, so an empty string is an error and not a second way to say null.
std::optional<std::string> readSeamFingerprint(const JSONValue* value, const std::string& field) {
    if (!value || value->isNull()) return std::nullopt;
    const std::string* text = value->stringValue();
    if (!text || text->empty())
        throw PellamFilmError(field, "Use the current quote's fingerprint or null.");
    return *text;
}

// An empty text counts as no seam here, because a review built in code has not passed the reader
// that refuses it.
bool reviewNamesSeam(const std::optional<std::string>& fingerprint) { return fingerprint && !fingerprint->empty(); }

JSONValue seamTextOrNull(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

}  // namespace

// Both keys are written even without a fingerprint, as null, which decode turns back into an
// absent one.
JSONValue PellamSeamReview::jsonValue() const {
    return JSONValue::object({{"previous", seamTextOrNull(previous)}, {"next", seamTextOrNull(next)}});
}

PellamSeamReview PellamSeamReview::decode(const JSONValue* value) {
    const JSONValue::Object& members = requireObject(value, {"previous", "next"}, "seam_review");
    PellamSeamReview review;
    review.previous = readSeamFingerprint(film::member(members, "previous"), "seam_review.previous");
    review.next = readSeamFingerprint(film::member(members, "next"), "seam_review.next");
    return review;
}

// Compares presence, not text. A film with just a previous neighbour passes with previous "a" and
// next null; it fails if previous is null, and also if next is "b", since a fingerprint for a seam
// the film lacks is refused too.
void PellamSeamReview::check(const PellamFilm& film, const PellamSeamReview& quote) {
    if (film.previous.has_value() != reviewNamesSeam(quote.previous) || film.next.has_value() != reviewNamesSeam(quote.next))
        throw PellamFilmError("seam_review",
                              "Review every adjacent seam from the current quote, including both sides of a middle "
                              "shot at revision 1.");
}

PellamOfficialRecipeQuote PellamOfficialRecipeQuote::decode(const JSONValue& value) {
    // One message serves the pin, the expiry and a missing review; errors inside the review come
    // from its own decoder and name seam_review fields.
    const auto malformed = [] {
        return PellamFilmError("official_recipe",
                               "The official quote must include its opaque recipe_pin, expiry and seam review.");
    };
    const std::string* pin = value.stringMember("recipe_pin");
    if (!pin || pin->empty()) throw malformed();
    const std::string* expires = value.stringMember("expires_at");
    // The reader takes the form with fractional seconds and the form without.
    const auto expiresAt = expires ? coding::parseInternetDateTime(*expires) : std::nullopt;
    if (!expiresAt) throw malformed();
    const JSONValue* review = value["seam_review"];
    if (!review) throw malformed();
    return PellamOfficialRecipeQuote{*pin, *expiresAt, PellamSeamReview::decode(review)};
}

void PellamOfficialRecipeQuote::verify(const PellamFilm& film, const PellamSeamReview& acknowledged,
                                       std::chrono::system_clock::time_point now) const {
    // The expiry instant itself is already too late: a quote expiring at 12:00:00 is refused when
    // now is 12:00:00.
    if (!(expiresAt > now))
        throw PellamFilmError("recipe_pin", "The official quote expired. Prepare a fresh quote and review its seams again.");
    // Runs before the comparison: once the quote is known to fit the film's seams, an equal
    // acknowledgement fits them as well.
    PellamSeamReview::check(film, seamReview);
    if (acknowledged != seamReview)
        throw PellamFilmError("seam_review", "The acknowledgements must match this exact quote's seam fingerprints.");
}

// The keys differ from the service's (recipePin, not recipe_pin), so a stored quote must be read
// with fromStored, not decode.
JSONValue PellamOfficialRecipeQuote::storedValue() const {
    return JSONValue::object({{"recipePin", recipePin},
                              {"expiresAt", coding::formatInternetDateTime(expiresAt)},
                              {"seamReview", seamReview.jsonValue()}});
}

PellamOfficialRecipeQuote PellamOfficialRecipeQuote::fromStored(const JSONValue& value) {
    // The error carries the key of the first member that could not be read, in the order pin,
    // expiry, review.
    const auto missing = [](const char* key) {
        return PellamFilmError(key, "A stored official quote needs its recipePin, expiresAt and seamReview.");
    };
    const std::string* pin = value.stringMember("recipePin");
    if (!pin) throw missing("recipePin");
    const std::string* expires = value.stringMember("expiresAt");
    const auto expiresAt = expires ? coding::parseInternetDateTime(*expires) : std::nullopt;
    if (!expiresAt) throw missing("expiresAt");
    const JSONValue* review = value["seamReview"];
    if (!review) throw missing("seamReview");
    return PellamOfficialRecipeQuote{*pin, *expiresAt, PellamSeamReview::decode(review)};
}

}  // namespace tavlen
