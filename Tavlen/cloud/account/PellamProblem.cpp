/*
 * Turns a failed request into the problem the account shows. Transport failures and unusable
 * answers get localized texts composed here, while a server error is sorted by its code and keeps
 * the service's own message.
 */
#include "Tavlen/cloud/account/PellamProblem.h"

#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "model/project/Localized.h"

namespace tavlen {

PellamProblem PellamProblem::couldNotReach(const std::string& reason) {
    return unreachable(localizedFormat("Could not reach Pellam (%@).", reason));
}

PellamProblem PellamProblem::fromFailure(const PellamFailure& failure) {
    switch (failure.kind()) {
    case PellamFailure::Kind::network:
        return couldNotReach(failure.networkText());
    case PellamFailure::Kind::badAnswer: {
        // The format is looked up before its number goes in.
        std::string text = localized("Pellam sent an answer Orvik does not understand (HTTP %d).");
        if (const auto at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(failure.status()));
        return unreachable(std::move(text));
    }
    case PellamFailure::Kind::server:
        break;
    }
    // Every other kind has returned inside the switch, so serverError() holds a real payload here.
    const PellamServerError& error = failure.serverError();
    if (error.code == "invalid_key") return keyRejected(error.message);
    if (error.code == "upgrade_required") {
        // The link stays empty when the field is missing or is no text; the update is reported
        // either way.
        std::optional<std::string> url;
        if (const auto it = error.fields.find("download_url"); it != error.fields.end())
            if (const std::string* text = it->second.stringValue()) url = rechargeURL(*text);
        return updateRequired(error.message, std::move(url));
    }
    // An unrecognised code counts as unreachable, so it is not taken as a verdict on the key.
    return unreachable(error.message);
}

}  // namespace tavlen
