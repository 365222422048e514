#pragma once
// Why no picture could be read from a file, worded for the AI: gone, a codec this system cannot
// decode, or a file that opened but gave no picture.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen {

struct PictureDiagnosis {
    bool exists = false;
    // The first video track's four-character codec, trimmed ("?" when not ASCII).
    std::optional<std::string> codec;
    // Whether that track can be decoded; nothing when unknown (no video track).
    std::optional<bool> decodable;
    bool operator==(const PictureDiagnosis&) const = default;
};

// The three facts of the file's first video track, opening it afresh (not through the shared
// asset cache); a missing file is not opened. Blocking; throws the MediaReadError of loading.
PictureDiagnosis probePictureTrack(const std::filesystem::path& file);
// The same, with a file that cannot be loaded taken as one without a video track. Never fails.
PictureDiagnosis pictureDiagnosis(const std::filesystem::path& file);
// A four-character code as text, most significant byte first, spaces and tabs trimmed; "?"
// when a byte is not ASCII.
std::string fourCharacterText(std::uint32_t code);
// The sentence for the file's last path component `name`.
std::string unreadablePictureMessage(const std::string& name, const PictureDiagnosis& diagnosis);
// The sentence when something is wrong with the file, else nothing. Blocking; never fails.
std::optional<std::string> unreadablePictureMessage(const std::filesystem::path& file);

}  // namespace tavlen
