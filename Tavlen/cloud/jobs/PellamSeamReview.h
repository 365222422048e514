#pragma once
// The official film records a job request and a quote carry beside the film record: the seams
// the user reviewed and the recipe part of an official quote.
#include "Tavlen/cloud/film/PellamFilm.h"
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavlen {

struct PellamSeamReview {
    mcpkit::JSONValue json;  // as sent under "seam_review"

    mcpkit::JSONValue jsonValue() const { return json; }
    mcpkit::JSONValue storedValue() const { return json; }
    static PellamSeamReview fromStored(const mcpkit::JSONValue& value) { return PellamSeamReview{value}; }
    // A review the service answered: an object; anything else is no review.
    static std::optional<PellamSeamReview> read(const mcpkit::JSONValue& value);
    // Throws PellamFilmError when the review does not fit the film's neighbouring shots.
    static void check(const PellamFilm& film, const PellamSeamReview& quote);
    bool operator==(const PellamSeamReview&) const = default;
};

struct PellamOfficialRecipeQuote {
    std::string recipePin;
    std::chrono::system_clock::time_point expiresAt;
    PellamSeamReview seamReview;
    mcpkit::JSONValue json;  // the whole "official_recipe" object as answered

    // None without a non-empty "recipe_pin", a readable "expires_at" or a readable "seam_review".
    static std::optional<PellamOfficialRecipeQuote> decode(const mcpkit::JSONValue& value);
    bool operator==(const PellamOfficialRecipeQuote&) const = default;
};

}  // namespace tavlen
