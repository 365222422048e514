#pragma once
// Where the files of the downloadable audio library are kept on this machine.
#include <filesystem>
#include <string_view>

namespace tavlen::AudioLibraryCache {

// $XDG_CACHE_HOME/Tavlen/AudioLibrary/<key>.m4a, every character of the key other than a
// letter, a digit, "_" or "-" replaced by "_". Does not check that the file exists.
std::filesystem::path cachedFileURL(std::string_view key);

}  // namespace tavlen::AudioLibraryCache
