/*
 * Helpers for model files and text keys: a size-limited read, an existence test, a path shortened
 * for messages and a canonical form for keys. The read reports its own refusals as
 * platform::FileError, quoting the shortened path.
 */
#include "TavlenKokoro/KokoroFiles.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <system_error>

#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"
#include "platform/text/Elided.h"

namespace tavlen::kokoro {

std::string readModelFile(const std::filesystem::path& file, std::size_t mostBytes) {
    if (const auto problem = platform::RegularFile::problem(file))
        throw platform::FileError("Could not read \u201C" + quotedPath(file) + "\u201D: " + *problem);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Turns away a large file before loading it. When the size cannot be had, the read goes ahead
    // and its result is measured instead.
    if (!error && size > mostBytes)
        throw platform::FileError("Could not read \u201C" + quotedPath(file) + "\u201D: it is larger than " +
                                  std::to_string(mostBytes >> 20) + " MiB.");
    std::string data = platform::AtomicFile::read(file);
    if (data.size() > mostBytes)  // grew since the check
        throw platform::FileError("Could not read \u201C" + quotedPath(file) + "\u201D: it is larger than " +
                                  std::to_string(mostBytes >> 20) + " MiB.");
    return data;
}

bool existsAt(const std::filesystem::path& path) {
    std::error_code error;
    // A file system error also gives false, so false can mean that the path could not be examined.
    return std::filesystem::exists(path, error);
}

std::string quotedPath(const std::filesystem::path& path) {
    return platform::text::middleElided(path.string(), 400);
}

// Gives the NFC form, so "e" followed by U+0301 becomes the single letter "é". Text that cannot be
// converted comes back byte for byte.
std::string canonicalKey(std::string_view text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // ASCII is already in NFC, so it skips the conversion.
    if (ascii) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // ICU takes the length as an int32_t, so longer text must not reach the cast below.
    if (U_FAILURE(status) || text.size() > 0x7FFFFFFF) return std::string(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // fromUTF8 turns malformed bytes into U+FFFD; such text keeps its own bytes instead.
    std::string roundTrip;
    source.toUTF8String(roundTrip);
    if (roundTrip != text) return std::string(text);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    // ICU calls do nothing when handed a failed status, so an error from the check must be cleared
    // before normalizing.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normal = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

}  // namespace tavlen::kokoro
