/*
 * Makes and recognises the hidden names of unfinished downloads. Naming and matching must agree on
 * the pattern: the cleanup passes isPellamPartFile as its filter, so changing one alone would
 * leave old files behind.
 */
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/Uuid.h"

#include <cctype>

namespace tavlen {

std::filesystem::path pellamPartFile(const std::filesystem::path& destination) {
    std::string name(".");
    name += destination.filename().string();
    name += ".part-";
    name += platform::Uuid::random().toString().substr(0, 8);
    return destination.parent_path() / name;
}

bool isPellamPartFile(std::string_view entry, std::string_view name) {
    constexpr std::string_view marker = ".part-";
    constexpr std::size_t digits = 8;
    // The exact length comes first, so every substr below stays in range. For "a.mp4" it is 1 + 5
    // + 6 + 8 = 20, as in ".a.mp4.part-1A2B3C4D".
    if (name.empty() || entry.size() != 1 + name.size() + marker.size() + digits) return false;
    if (entry[0] != '.' || entry.substr(1, name.size()) != name || entry.substr(1 + name.size(), marker.size()) != marker)
        return false;
    for (const char c : entry.substr(entry.size() - digits))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::size_t removeLeftPellamPartFiles(const std::filesystem::path& destination) {
    return platform::AtomicFile::removeStaleTemporaries(destination, std::chrono::seconds(0), &isPellamPartFile);
}

}  // namespace tavlen
