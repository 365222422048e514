#include "Tavlen/cloud/jobs/PellamSeamReview.h"

#include "core/coding/IsoDate.h"

namespace tavlen {

std::optional<PellamSeamReview> PellamSeamReview::read(const mcpkit::JSONValue& value) {
    if (!value.isObject()) return std::nullopt;
    return PellamSeamReview{value};
}

void PellamSeamReview::check(const PellamFilm&, const PellamSeamReview&) {
    // The review's comparison with the film's neighbouring shots comes with the official quote's
    // seam review; until then a review is taken as the service answered it.
}

std::optional<PellamOfficialRecipeQuote> PellamOfficialRecipeQuote::decode(const mcpkit::JSONValue& value) {
    const std::string* pin = value.stringMember("recipe_pin");
    if (!pin || pin->empty()) return std::nullopt;
    const std::string* expires = value.stringMember("expires_at");
    const auto expiresAt = expires ? coding::parseInternetDateTime(*expires) : std::nullopt;
    if (!expiresAt) return std::nullopt;
    const mcpkit::JSONValue* review = value["seam_review"];
    auto seamReview = review ? PellamSeamReview::read(*review) : std::nullopt;
    if (!seamReview) return std::nullopt;
    return PellamOfficialRecipeQuote{*pin, *expiresAt, std::move(*seamReview), value};
}

}  // namespace tavlen
