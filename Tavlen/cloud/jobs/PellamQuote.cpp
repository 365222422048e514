/*
 * Turns the service's JSON price answer into a quote in two steps. Decoding is lenient about the
 * numbers and reports an unreadable answer as none; the caller then passes the quote through
 * readable() or checked(), which drop an unusable duration, and only checked() throws over an
 * unusable price.
 */
#include "Tavlen/cloud/jobs/PellamQuote.h"

#include "Tavlen/cloud/api/PellamFailure.h"

#include <cmath>
#include <limits>

namespace tavlen {

std::optional<PellamQuote> PellamQuote::decode(const mcpkit::JSONValue& value) {
    const mcpkit::JSONValue* credits = value["credits"];
    if (!credits || !credits->isNumber()) return std::nullopt;
    return decodeAnyPrice(value);
}

std::optional<PellamQuote> PellamQuote::decodeAnyPrice(const mcpkit::JSONValue& value) {
    if (!value.isObject()) return std::nullopt;
    const mcpkit::JSONValue* credits = value["credits"];
    PellamQuote quote;
    // NaN marks a missing price, so it can't be mistaken for a free job at 0; such a quote never
    // compares equal, even to itself.
    quote.credits = credits && credits->isNumber() ? *credits->doubleValue() : std::numeric_limits<double>::quiet_NaN();
    if (const mcpkit::JSONValue* typical = value["typical_seconds"]) quote.typicalSeconds = typical->doubleValue();
    if (const mcpkit::JSONValue* plan = value["plan"]; plan && plan->isObject()) quote.plan = *plan->objectValue();
    if (const mcpkit::JSONValue* recipe = value["official_recipe"]) {
        try {
            quote.officialRecipe = PellamOfficialRecipeQuote::decode(*recipe);
        } catch (const PellamFilmError&) {
            return std::nullopt;  // an answer with a recipe that does not read is no quote
        }
    }
    return quote;
}

PellamQuote PellamQuote::readable(PellamQuote quote) {
    if (quote.typicalSeconds && !(std::isfinite(*quote.typicalSeconds) && *quote.typicalSeconds >= 0))
        quote.typicalSeconds.reset();
    return quote;
}

// A price of 0 passes; -1, infinity and the NaN left by decodeAnyPrice() throw.
PellamQuote PellamQuote::checked(PellamQuote quote) {
    if (!std::isfinite(quote.credits) || quote.credits < 0) throw PellamFailure::badAnswer(200);
    return readable(std::move(quote));
}

}  // namespace tavlen
