#pragma once
// Why the account's key cannot be used or checked, with the texts the account composes.
#include <optional>
#include <string>

namespace tavlen {

class PellamFailure;

struct PellamProblem {
    enum class Kind { keyRejected, updateRequired, unreachable, keychain, needsKeychainPermission, notAKey };
    Kind kind = Kind::unreachable;
    // keyRejected, updateRequired: the service's message; unreachable, keychain: the text shown.
    std::string message;
    // updateRequired only: where a newer application can be downloaded.
    std::optional<std::string> downloadURL;
    bool operator==(const PellamProblem&) const = default;

    static PellamProblem keyRejected(std::string message) { return {Kind::keyRejected, std::move(message), {}}; }
    static PellamProblem updateRequired(std::string message, std::optional<std::string> url) {
        return {Kind::updateRequired, std::move(message), std::move(url)};
    }
    static PellamProblem unreachable(std::string text) { return {Kind::unreachable, std::move(text), {}}; }
    static PellamProblem keychain(std::string text) { return {Kind::keychain, std::move(text), {}}; }
    static PellamProblem needsKeychainPermission() { return {Kind::needsKeychainPermission, {}, {}}; }
    static PellamProblem notAKey() { return {Kind::notAKey, {}, {}}; }

    // What a failed GET "me" means for the key.
    static PellamProblem fromFailure(const PellamFailure& failure);
    // "Could not reach Pellam (<reason>)." in the interface language.
    static PellamProblem couldNotReach(const std::string& reason);
};

}  // namespace tavlen
