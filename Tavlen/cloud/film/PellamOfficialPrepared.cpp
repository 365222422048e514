/*
 * Holds the reference sets and quotes of official film shots in memory, each under a random token.
 * An entry is inserted, later found by its token, and a quote is finally tied to one operation by
 * markSubmitted. The token look-ups do not test scope or expiry, so a caller has to ask matches
 * before relying on what they return; reusableAssets does this itself.
 */
#include "Tavlen/cloud/film/PellamOfficialPrepared.h"

#include "Tavlen/cloud/film/PellamDigest.h"
#include "platform/system/Uuid.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavlen {

using mcpkit::JSONValue;

JSONValue PellamOfficialPrepared::Assets::inputsJSON() const {
    JSONValue::Object object;
    for (const auto& [name, url] : inputs) object.insert_or_assign(name, url);
    // Added last, so the list replaces a named input that is itself called "references".
    if (!references.empty()) object.insert_or_assign("references", JSONValue(JSONValue::Array(references)));
    return JSONValue(std::move(object));
}

bool PellamOfficialPrepared::Assets::matches(const Scope& other, const JSONValue& otherSources,
                                             Clock::time_point now) const {
    return expiresAt > now && scope == other && sources == otherSources;
}

bool PellamOfficialPrepared::Quote::matches(const Scope& other, const JSONValue& otherIdentity) const {
    return scope == other && identity == otherIdentity;
}

PellamOfficialPrepared& PellamOfficialPrepared::shared() {
    static PellamOfficialPrepared store;
    return store;
}

std::string PellamOfficialPrepared::newToken(std::string_view prefix) {
    return std::string(prefix) + platform::Uuid::random().toLowerString();
}

std::string PellamOfficialPrepared::insertAssets(Assets assets) {
    std::string token;
    // A token names one entry for the whole run; a repeated UUID is drawn again.
    do token = newToken("refs-");
    while (assets_.contains(token));
    assets_.emplace(token, std::move(assets));
    return token;
}

std::string PellamOfficialPrepared::insertQuote(Quote quote) {
    std::string token;
    do token = newToken("quote-");
    while (quotes_.contains(token));
    quotes_.emplace(token, std::move(quote));
    return token;
}

// The pointer leads into the map, where later inserts do not move entries. Nothing in this class
// erases one, so it stays valid as long as the store.
const PellamOfficialPrepared::Assets* PellamOfficialPrepared::assets(const std::string& token) const {
    const auto found = assets_.find(token);
    return found == assets_.end() ? nullptr : &found->second;
}

const PellamOfficialPrepared::Quote* PellamOfficialPrepared::quote(const std::string& token) const {
    const auto found = quotes_.find(token);
    return found == quotes_.end() ? nullptr : &found->second;
}

std::optional<std::pair<std::string, PellamOfficialPrepared::Assets>> PellamOfficialPrepared::reusableAssets(
    const Scope& scope, const JSONValue& sources, Clock::time_point now) const {
    // The map is ordered by token text, and tokens are random, so with several matches the one
    // returned is neither the oldest nor the newest. The caller gets a copy.
    for (const auto& [token, set] : assets_)
        if (set.matches(scope, sources, now)) return std::pair{token, set};
    return std::nullopt;
}

void PellamOfficialPrepared::markSubmitted(const std::string& token, const std::string& key) {
    const auto found = quotes_.find(token);
    if (found == quotes_.end()) throw PellamOfficialPreparedError("The official quote is no longer available.");
    Quote& entry = found->second;
    // Tested before the assignment, so a refused key leaves the first binding as it was.
    if (entry.submittedKey && *entry.submittedKey != key)
        throw PellamOfficialPreparedError(
            "This quote already started another operation. Query its original job; a new paid operation needs a "
            "new quote and review.");
    entry.submittedKey = key;
}

std::string PellamOfficialPrepared::digest(const JSONValue& value) { return film::jsonDigest(value); }

std::string PellamOfficialPrepared::argumentsDigest(const JSONValue& arguments) {
    // An argument that differs between the calls of one shot must be listed here, or their digests
    // would no longer agree.
    static constexpr std::array<std::string_view, 8> steering{
        "project",          "idempotency_key",     "confirm_token", "prepare_references",
        "prepared_references", "quote_only",       "quote_token",   "seam_review"};
    JSONValue::Object members;
    if (const JSONValue::Object* object = arguments.objectValue()) members = *object;
    // Both {"prompt":"x","quote_only":true} and {"prompt":"x","quote_token":"t"} shrink to
    // {"prompt":"x"} and so share one digest. The erasing is done on a copy.
    for (std::string_view name : steering)
        if (const auto found = members.find(name); found != members.end()) members.erase(found);
    return digest(JSONValue(std::move(members)));
}

}  // namespace tavlen
