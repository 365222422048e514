#include "Tavlen/ai/film/AIFilmFingerprint.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tavlen::AIFilmProductionEvidence {

Digest sha256(std::string_view bytes) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 is not available");
    return digest;
}

std::vector<std::string> hexDigits(const Digest& digest) {
    static constexpr char kFingerprintHex[] = "0123456789abcdef";
    std::vector<std::string> digits;
    digits.reserve(digest.size());
    for (const std::uint8_t byte : digest) digits.push_back({kFingerprintHex[byte >> 4], kFingerprintHex[byte & 0xF]});
    return digits;
}

std::string fingerprint(const mcpkit::JSONValue& value) {
    std::string text;
    text.reserve(64);
    for (const std::string& pair : hexDigits(sha256(value.encodedString()))) text += pair;
    return text;
}

bool isFingerprint(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace tavlen::AIFilmProductionEvidence
