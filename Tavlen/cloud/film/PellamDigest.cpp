/*
 * Digests bytes with OpenSSL's one-shot SHA-256 and spells the result in hexadecimal; a JSON value
 * takes the same path through its encoded text.
 */
#include "Tavlen/cloud/film/PellamDigest.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace tavlen::film {

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw std::runtime_error("SHA-256 is unavailable.");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0x0a becomes "0a", so 32 bytes fill exactly the 64 places
        // reserved.
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0f]);
    }
    return text;
}

std::string jsonDigest(const mcpkit::JSONValue& value) { return sha256Hex(value.encodedString()); }

}  // namespace tavlen::film
