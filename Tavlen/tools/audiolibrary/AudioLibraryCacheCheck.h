#pragma once
// The check a downloaded library file passes before it goes into place: it opens as audio
// lasting about what the manifest says, and its SHA-256 is the manifest's when one is given.
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::AudioLibraryCacheCheck {

// Blocking (it reads the whole file): call it off the main thread. Nothing when it passes.
std::optional<AudioLibraryCacheError> check(const std::filesystem::path& file, const AudioLibraryCacheItem& item);

// Lower-case hexadecimal SHA-256 of the file; nothing when it cannot be read.
std::optional<std::string> sha256Hex(const std::filesystem::path& file);

}  // namespace tavlen::AudioLibraryCacheCheck
