/*
 * Hashes bytes or a JSON value with SHA-256, writes the digest as lower-case hex and tells whether
 * a text has that form.
 */
#include "Tavlen/ai/film/AIFilmFingerprint.h"

#include "Tavlen/cloud/film/PellamDigest.h"

namespace tavlen::AIFilmProductionEvidence {

Digest sha256(std::string_view bytes) { return film::sha256(bytes); }

std::vector<std::string> hexDigits(const Digest& digest) {
    static constexpr char kFingerprintHex[] = "0123456789abcdef";
    std::vector<std::string> digits;
    digits.reserve(digest.size());
    // The high half of the byte comes first and leading zeros stay: 0x0A gives "0a", so 32 bytes
    // fill 64 digits.
    for (const std::uint8_t byte : digest) digits.push_back({kFingerprintHex[byte >> 4], kFingerprintHex[byte & 0xF]});
    return digits;
}

// The official film path digests JSON to the same 64 digits (film::jsonDigest).
std::string fingerprint(const mcpkit::JSONValue& value) {
    std::string joined;
    joined.reserve(64);
    for (const std::string& digits : hexDigits(sha256(value.encodedString()))) joined += digits;
    return joined;
}

// Upper-case digits fail, so fingerprints compare as plain text.
bool isFingerprint(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace tavlen::AIFilmProductionEvidence
