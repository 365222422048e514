#pragma once
// The service's price for a job request.
#include "Tavlen/cloud/film/PellamSeamReview.h"
#include "mcp-kit/JSONValue.h"

#include <optional>

namespace tavlen {

struct PellamQuote {
    double credits = 0;
    std::optional<double> typicalSeconds;
    mcpkit::JSONValue::Object plan;  // kept whole, not interpreted
    std::optional<PellamOfficialRecipeQuote> officialRecipe;

    // None without a numeric "credits", and none when an "official_recipe" member (null
    // included) does not read: the reader never throws.
    static std::optional<PellamQuote> decode(const mcpkit::JSONValue& value);
    // decode(), except that an object without a numeric "credits" reads with credits that are
    // not a number (NaN); none for anything but an object.
    static std::optional<PellamQuote> decodeAnyPrice(const mcpkit::JSONValue& value);
    // The quote with its typical seconds kept only when finite and not negative, and its
    // credits as the service named them (each paid tool refuses an unusable price in its own words).
    static PellamQuote readable(PellamQuote quote);
    // readable(), with a price one can reckon with: finite credits of at least 0 (else the
    // service's answer is unusable, PellamFailure::badAnswer(200)).
    static PellamQuote checked(PellamQuote quote);
    bool operator==(const PellamQuote&) const = default;
};

}  // namespace tavlen
