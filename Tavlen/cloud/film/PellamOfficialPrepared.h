#pragma once
// What one run of the application keeps between the three calls of an official film shot: the
// uploaded reference sets under "refs-" tokens and the official quotes under "quote-" tokens,
// each bound to the account, API key, project file and document generation it was made in.
// Nothing of it is written to disk, so a token of an earlier run is simply unknown. Used only
// from the main thread; it has no lock.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen {

// A refusal of the store, worded for the AI (such as a quote bound to another operation).
class PellamOfficialPreparedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PellamOfficialPrepared {
public:
    using Clock = std::chrono::system_clock;

    struct Scope {
        std::string accountID;
        std::string keyDigest;  // digest of the API key as a JSON string, quotes included
        std::string projectPath;
        std::int64_t projectGeneration = 0;
        bool operator==(const Scope&) const = default;
    };

    struct Assets {
        Scope scope;
        mcpkit::JSONValue sources;  // [{"role","type","file": file identity}] in reference order
        std::map<std::string, std::string> inputs;  // input name -> durable URL of the upload
        std::vector<mcpkit::JSONValue> references;  // ordered {"type","url"} objects
        Clock::time_point expiresAt;

        // The job request's inputs object: every input as a string, plus "references" when
        // there are any.
        mcpkit::JSONValue inputsJSON() const;
        // Usable for this scope and these sources at `now` (the expiry itself no longer is).
        bool matches(const Scope& other, const mcpkit::JSONValue& otherSources, Clock::time_point now) const;
        bool operator==(const Assets&) const = default;
    };

    struct Quote {
        Scope scope;
        mcpkit::JSONValue identity;  // the request identity the quote was made for
        PellamJobRequest request;    // exactly as quoted
        PellamQuote quote;           // with its official recipe
        std::optional<std::string> submittedKey;  // the one paid operation started from it
        // Honoured only for an equal scope and an equal identity; its recipe's expiry is checked
        // by the submission.
        bool matches(const Scope& other, const mcpkit::JSONValue& otherIdentity) const;
        bool operator==(const Quote&) const = default;
    };

    // How long a prepared set stays usable after its upload.
    static constexpr std::chrono::seconds assetsLifetime{86'400};

    // The store of this run, created empty on first use. A store is one place, never copied;
    // a separate one stands for another run.
    static PellamOfficialPrepared& shared();
    PellamOfficialPrepared() = default;
    PellamOfficialPrepared(const PellamOfficialPrepared&) = delete;
    PellamOfficialPrepared& operator=(const PellamOfficialPrepared&) = delete;

    // Stores the set under a new "refs-" token and answers the token.
    std::string insertAssets(Assets assets);
    // Stores the quote under a new "quote-" token and answers the token.
    std::string insertQuote(Quote quote);

    // The entry under the token, or none; expired entries stay and are still found here.
    const Assets* assets(const std::string& token) const;
    const Quote* quote(const std::string& token) const;

    // The first set that matches the scope and sources at `now`, with its token.
    std::optional<std::pair<std::string, Assets>> reusableAssets(const Scope& scope, const mcpkit::JSONValue& sources,
                                                                 Clock::time_point now) const;

    // Binds the quote to the one idempotency key that may use it; the same key again passes.
    // Throws PellamOfficialPreparedError.
    void markSubmitted(const std::string& token, const std::string& key);

    // Lower-case hexadecimal SHA-256 of the value's encoded JSON text.
    static std::string digest(const mcpkit::JSONValue& value);
    // digest of the tool call's arguments without the members that only steer the three calls
    // (project, idempotency key, confirmation, preparation, quote and seam review), so the
    // preparation, the quote and the submission of one shot share it. A non-object counts as {}.
    static std::string argumentsDigest(const mcpkit::JSONValue& arguments);

private:
    // The prefix and a new UUID in lower case.
    static std::string newToken(std::string_view prefix);

    std::map<std::string, Assets, std::less<>> assets_;
    std::map<std::string, Quote, std::less<>> quotes_;
};

}  // namespace tavlen
