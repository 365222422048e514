#pragma once
// The official records a job request and a quote carry beside the film record: the fingerprints
// of the seams the AI reviewed, and the recipe part of an official quote (its pin, expiry and the
// service's fingerprints of the shot's adjacent seams).
#include "Tavlen/cloud/film/PellamFilm.h"
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavlen {

struct PellamSeamReview {
    // Opaque texts chosen by the service: never empty, never trimmed, compared exactly.
    std::optional<std::string> previous;  // the seam with the previous shot
    std::optional<std::string> next;      // the seam with the next shot

    // {"previous": text or null, "next": text or null}; also the stored form.
    mcpkit::JSONValue jsonValue() const;
    // Strict reading of the "seam_review" member (a null pointer when it is missing); throws
    // PellamFilmError. A stored review reads through here as well.
    static PellamSeamReview decode(const mcpkit::JSONValue* value);
    static PellamSeamReview decode(const mcpkit::JSONValue& value) { return decode(&value); }
    // The review names exactly the seams the film has: a previous fingerprint exactly when the
    // film has a previous neighbour, the same for the next one. Throws PellamFilmError.
    static void check(const PellamFilm& film, const PellamSeamReview& quote);

    bool operator==(const PellamSeamReview&) const = default;
};

struct PellamOfficialRecipeQuote {
    std::string recipePin;  // opaque, at least one character, untrimmed
    std::chrono::system_clock::time_point expiresAt;
    PellamSeamReview seamReview;

    // The quote answer's "official_recipe" member; throws PellamFilmError.
    static PellamOfficialRecipeQuote decode(const mcpkit::JSONValue& value);

    // A submission may go ahead from this quote: not expired at `now`, the quote covers exactly
    // the film's seams, and the acknowledgement repeats the quote's fingerprints unchanged.
    // Throws PellamFilmError.
    void verify(const PellamFilm& film, const PellamSeamReview& acknowledged,
                std::chrono::system_clock::time_point now) const;

    // Stored form: {"recipePin", "expiresAt" (internet date-time to the nanosecond),
    // "seamReview"}; all three are required when reading, other keys are ignored. fromStored
    // throws PellamFilmError (the review's own reader passes its errors through).
    mcpkit::JSONValue storedValue() const;
    static PellamOfficialRecipeQuote fromStored(const mcpkit::JSONValue& value);

    bool operator==(const PellamOfficialRecipeQuote&) const = default;
};

}  // namespace tavlen
