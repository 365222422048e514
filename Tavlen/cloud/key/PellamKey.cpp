/*
 * Reduces free-form text to a bare key, and turns a keyring read into either a key or the reason
 * there is none. pellamKeyShape and normalizedPellamKey both strip their input through keyPart, so
 * the verdict and the returned key concern the same characters. readPellamKey goes through the
 * cache and maps the result's kind onto a variant, whose failure side words its own answer in
 * toolMessage.
 */
#include "Tavlen/cloud/key/PellamKey.h"

#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "platform/text/Spaces.h"

namespace tavlen {

namespace {

constexpr std::string_view kBearer = "bearer ";

bool isQuote(char32_t c) { return c == U'"' || c == U'\'' || c == U'`'; }

// Ignores ASCII case only. The space that ends kBearer is part of the match, so a lone "Bearer",
// already trimmed, is not taken as a prefix.
bool startsWithBearer(std::string_view text) {
    if (text.size() < kBearer.size()) return false;
    for (std::size_t i = 0; i < kBearer.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kBearer[i]) return false;
    }
    return true;
}

}  // namespace

bool keyHasInvalidCharacter(std::string_view key) {
    for (const char c : key) {
        const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        if (!fine) return true;
    }
    return false;
}

namespace {

// The key part of a typed text: white space, quotes and a leading "bearer " taken off.
std::string_view keyPart(std::string_view text) {
    std::string_view key = platform::text::trimWhiteSpace(text);
    // Quotes come off before the bearer test, so that a quoted "Bearer pk_ab" still gives pk_ab.
    key = platform::text::trim(key, isQuote);
    if (startsWithBearer(key)) key = platform::text::trimWhiteSpace(key.substr(kBearer.size()));
    return key;
}

}  // namespace

PellamKeyShape pellamKeyShape(std::string_view text) {
    const std::string_view key = keyPart(text);
    if (key.empty()) return PellamKeyShape::empty;
    // The first failing test decides: "pk_a b" is reported as badCharacter although it is also too
    // short.
    if (!key.starts_with(kPellamKeyPrefix)) return PellamKeyShape::noPrefix;
    if (keyHasInvalidCharacter(key)) return PellamKeyShape::badCharacter;
    // The size includes the three-character prefix, so at least 17 characters must follow it.
    if (key.size() <= 19) return PellamKeyShape::tooShort;
    return PellamKeyShape::key;
}

std::optional<std::string> normalizedPellamKey(std::string_view text) {
    if (pellamKeyShape(text) != PellamKeyShape::key) return std::nullopt;
    return std::string(keyPart(text));
}

// Looser than pellamKeyShape, with no test of prefix or length: "abc" passes here but is noPrefix
// there.
bool pellamKeyUsable(std::string_view key) {
    return !key.empty() && !keyHasInvalidCharacter(key);
}

std::string PellamKeyUnavailable::toolMessage() const {
    switch (kind) {
        case Kind::missing:
            return "No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top "
                   "right \u2192 Orvik) and paste it in Orvik Settings \u2192 Pellam.";
        case Kind::needsPermission:
            return "Orvik needs the user's permission to read the Pellam key: ask them to open Orvik Settings "
                   "\u2192 Pellam and click Allow\u2026, then try again.";
        case Kind::failed:
            return "The desktop keyring did not give Orvik the Pellam key (error " + std::to_string(status) + ").";
    }
    return {};
}

PellamKeyRead readPellamKey(KeychainSecretCache& cache, bool fresh, const std::function<void()>& beforePrompt) {
    using Kind = KeychainSecret::ReadResult::Kind;
    // With `fresh` set, beforePrompt is never called, since no prompt can follow.
    auto result = fresh ? cache.readWithoutPrompt() : cache.read(beforePrompt);
    switch (result.kind) {
        case Kind::key: return std::move(result.key);
        case Kind::failed: return PellamKeyUnavailable{PellamKeyUnavailable::Kind::failed, result.status};
        case Kind::missing: return PellamKeyUnavailable{PellamKeyUnavailable::Kind::missing, 0};
        case Kind::needsPermission: return PellamKeyUnavailable{PellamKeyUnavailable::Kind::needsPermission, 0};
    }
    return PellamKeyUnavailable{};
}

PellamKeyRead readPellamKey(bool fresh, const std::function<void()>& beforePrompt) {
    return readPellamKey(KeychainSecretCache::shared(), fresh, beforePrompt);
}

}  // namespace tavlen
