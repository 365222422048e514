/*
 * Declares the media kinds, the list used to iterate them and their conversions to and from text.
 */
#pragma once
// What a cloud task produces.
#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class CloudTaskMediaKind { video, audio, image };

// A new kind must be added here too, or cloudTaskMediaKindFromRaw never finds it.
inline constexpr std::array<CloudTaskMediaKind, 3> allCloudTaskMediaKinds = {
    CloudTaskMediaKind::video, CloudTaskMediaKind::audio, CloudTaskMediaKind::image};

std::string_view rawValue(CloudTaskMediaKind kind);
// Matches exactly, including case; other text gives nullopt.
std::optional<CloudTaskMediaKind> cloudTaskMediaKindFromRaw(std::string_view raw);

}  // namespace tavlen
