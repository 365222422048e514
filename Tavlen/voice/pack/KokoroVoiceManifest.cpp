/*
 * Reads the voice model's manifest from JSON, holds it to the pack's rules, and computes the
 * SHA-256 of a file. decode first checks the shape of the whole document, where a DecodingError
 * names the key, and only then the rules on paths, sizes and digests, where an AIToolFailure
 * carries the message. A wrong type in the last entry is therefore reported ahead of a bad path in
 * the first.
 */
#include "Tavlen/voice/pack/KokoroVoiceManifest.h"

#include "model/timeline/AIToolFailure.h"
#include "model/timeline/JsonCoding.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"
#include "platform/text/Elided.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

namespace tavlen {
namespace {

using Json = nlohmann::json;
using tavlen::json::DecodingError;

// `where` is the place of the enclosing object: empty at the top, so the error names "version";
// inside an entry it is e.g. "files[2]" and the error names "files[2].path". The returned
// reference points into `object` and lives no longer than it does.
const Json& member(const Json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) throw DecodingError(where.empty() ? key : where + "." + key, "the key is missing");
    return *it;
}

std::string keyPath(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

std::string text(const Json& object, const char* key, const std::string& where) {
    const Json& v = member(object, key, where);
    if (!v.is_string()) throw DecodingError(keyPath(where, key), "expected a text");
    return v.get<std::string>();
}

// A 64-bit signed integer; a number with a fraction, or one outside the range, is another type.
std::int64_t integer(const Json& object, const char* key, const std::string& where) {
    const Json& v = member(object, key, where);
    // The parser stores a non-negative integer as unsigned, and is_number_integer() is true for
    // both kinds. This branch therefore takes the negative ones, and the next checks the others
    // against the upper limit.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // Accepts 3.0 as 3 and refuses 3.5. The upper bound is exclusive because 2^63 is one more
        // than the largest 64-bit signed integer, and casting it would be undefined; -2^63 itself
        // fits.
        if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    throw DecodingError(keyPath(where, key), "expected a 64-bit integer");
}

// The next code point of UTF-8 `s` at `i` (advanced); nothing for a malformed sequence.
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The leading bits give the number of bytes that follow: 0xEF starts with 1110, so two. A
    // stray continuation byte, or 0xF8 and above, gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) return std::nullopt;
    // The mask drops the length bits of the first byte. For EF BC 90, 0xEF & 0x0F is 0xF; adding
    // six bits from each of the other bytes gives 0x3FC and then 0xFF10, the full-width zero.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// 0-9, a-f, A-F, or their full-width forms (which lower-case to no ASCII digit, so such a
// digest passes the rules yet never matches a file).
bool isHexDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

// Counts code points, not bytes, so 64 full-width digits pass although they take 192 bytes. The
// loop stops at the 65th digit, however long the text is.
bool isDigest(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::optional<char32_t> c = nextCodePoint(s, i);
        if (!c || !isHexDigit(*c) || ++count > 64) return false;
    }
    return count == 64;
}

std::string quoted(const std::string& path) { return platform::text::middleElided(path, KokoroVoiceManifest::kMaxPathBytes); }

}  // namespace

// Accepts only a relative path that stays below the folder it is joined to. A leading "/" is
// refused because joining an absolute path replaces the folder, and a NUL because system calls
// would end the path there.
bool KokoroVoiceManifest::isSafePath(std::string_view path) {
    if (path.empty() || path.size() > kMaxPathBytes || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // An empty piece comes from a double or a trailing slash, so "a//b" and "a/" are refused
        // like "a/../b".
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

KokoroVoiceManifest KokoroVoiceManifest::decode(std::string_view bytes) {
    // Checked before parsing, which bounds the work and memory that the parser can take.
    if (bytes.size() > kMaxManifestBytes)
        throw DecodingError("", "the manifest is larger than " + std::to_string(kMaxManifestBytes) + " bytes");
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error& error) {
        throw DecodingError("", std::string("the manifest is no valid JSON (") + error.what() + ")");
    }
    if (!document.is_object()) throw DecodingError("", "expected an object");
    KokoroVoiceManifest manifest;
    manifest.name = text(document, "name", "");
    manifest.version = integer(document, "version", "");
    const Json& files = member(document, "files", "");
    if (!files.is_array()) throw DecodingError("files", "expected a list");
    if (files.size() > kMaxFiles) throw DecodingError("files", "more than " + std::to_string(kMaxFiles) + " entries");
    manifest.files.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string where = "files[" + std::to_string(i) + "]";
        const Json& entry = files[i];
        if (!entry.is_object()) throw DecodingError(where, "expected an object");
        File file;
        file.path = text(entry, "path", where);
        file.size = integer(entry, "size", where);
        file.sha256 = text(entry, "sha256", where);
        manifest.files.push_back(std::move(file));
    }

    if (manifest.files.empty()) throw AIToolFailure(std::string(kEmptyListMessage));
    for (const File& file : manifest.files) {
        // The second pass starts here, with every field already of the right type.
        if (!isSafePath(file.path)) throw AIToolFailure(std::string(kBadPathMessage) + quoted(file.path));
        if (file.size < 0 || file.size > kMaxFileBytes || !isDigest(file.sha256))
            throw AIToolFailure(std::string(kBadEntryMessage) + file.path);
    }
    return manifest;
}

// Reads the file block by block, so memory use does not grow with its size.
std::string KokoroVoiceManifest::sha256Hex(const std::filesystem::path& file) {
    const int fd = platform::RegularFile::openForReading(file);
    // Set up right after the open, so that each throw below still closes the descriptor.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // a failure to close is of no matter to a reader
    } closer{fd};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw platform::FileError("SHA-256 is not available");
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kHashReadBytes]);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kHashReadBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw platform::FileError("Could not read \u201C" + file.filename().string() + "\u201D: " + std::strerror(errno));
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw platform::FileError("SHA-256 could not be finished");
    // Writes lower-case digits, while isDigest also admits upper-case ones in a manifest; a
    // comparison of the two has to level the case first.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(static_cast<std::size_t>(length) * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first: 0xA7 becomes "a7". The 32 bytes of a SHA-256 fill 64
        // characters.
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace tavlen
