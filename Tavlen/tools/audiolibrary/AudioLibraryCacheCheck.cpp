/*
 * Vets a downloaded library file before it is kept. check() asks in turn whether the file opens as
 * a media asset, has an audio track, lasts about as long as the item lists and matches the listed
 * SHA-256, and it returns at the first question that fails. The length and digest steps are
 * skipped when the item gives nothing to compare with. A failure comes back as a value whose
 * localized message names the item.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryCacheCheck.h"

#include "model/project/Localized.h"
#include "platform/media/MediaAsset.h"
#include "platform/text/Elided.h"

#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>
#include <memory>

namespace tavlen::AudioLibraryCacheCheck {
namespace {

using Kind = AudioLibraryCacheError::Kind;

AudioLibraryCacheError failure(Kind kind, const std::string& english, const std::string& id) {
    return {kind, 0, localizedFormat(english, "\u201C" + platform::text::middleElided(id, 80) + "\u201D")};
}

// One decimal, with a point in any locale, because to_chars ignores the locale: 183.46 becomes
// "183.5".
std::string seconds(double value) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, std::round(value * 10) / 10, std::chars_format::fixed, 1);
    return std::string(text, r.ptr);
}

// Accepts capitals too, so check() lowers the listed digest before comparing. The characters are
// read as unsigned because isxdigit() is undefined for negative values.
bool isHex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (unsigned char c : s)
        if (!std::isxdigit(c)) return false;
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Reads in pieces of 64 KiB, so memory use doesn't grow with the file. An empty file yields the
// digest of no bytes, not nullopt.
std::optional<std::string> sha256Hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last piece is usually short: read() then marks the stream as failed, yet gcount()
        // still tells how many bytes came. A file of 100000 bytes gives 65536, then 34464.
        const std::streamsize n = in.gcount();
        if (n > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    // Reaching the end also stops the loop with the fail bit set, so only the bad bit tells a read
    // error from a normal end.
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 is written "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::optional<AudioLibraryCacheError> check(const std::filesystem::path& file, const AudioLibraryCacheItem& item) {
    platform::media::AssetFacts facts;
    try {
        facts = platform::media::loadAsset(file);
    } catch (const std::exception&) {
        return failure(Kind::notAudio, "The downloaded file of %@ is not audio that can be played.", item.shownName());
    }
    if (facts.audioTracks.empty())
        return failure(Kind::notAudio, "The downloaded file of %@ is not audio that can be played.", item.shownName());
    // A listed length that is zero, negative or not finite counts as unknown and is not compared.
    if (std::isfinite(item.duration) && item.duration > 0) {
        // Tested apart from the tolerance because a comparison with NaN is false and would let
        // such a file pass.
        if (!std::isfinite(facts.duration) ||
            std::abs(facts.duration - item.duration) > AudioLibraryCache::durationTolerance(item.duration)) {
            AudioLibraryCacheError e = failure(
                Kind::notAudio, "The downloaded file of %@ is not the track the library lists (its length differs).",
                item.shownName());
            // The file's length comes first, then the listed one, as in " (95.3 s, 180.0 s)".
            e.message += " (" + (std::isfinite(facts.duration) ? seconds(facts.duration) : std::string("?")) + " s, " +
                         seconds(item.duration) + " s)";
            return e;
        }
    }
    // A missing digest skips this step, but one that is present and malformed is an error.
    if (item.sha256) {
        if (!isHex64(*item.sha256))
            return failure(Kind::checksum, "The library lists no valid checksum for %@.", item.shownName());
        const std::optional<std::string> actual = sha256Hex(file);
        if (!actual || *actual != lower(*item.sha256))
            return failure(Kind::checksum, "The downloaded file of %@ is damaged (its checksum differs).", item.shownName());
    }
    return std::nullopt;
}

}  // namespace tavlen::AudioLibraryCacheCheck
