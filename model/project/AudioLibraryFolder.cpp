/*
 * Derives the keys and file names of audio library items from their ids. `fileURL` takes its name
 * from `fileStem`, which starts from `sanitizedName` and adds a hash when that changed the id. The
 * names must stay the same between runs, or files already stored would no longer be found.
 */
#include "model/project/AudioLibraryFolder.h"

#include "platform/system/Places.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tavlen::AudioLibraryFolder {
namespace {

// Leaves room for what is added: 200 bytes, 17 for the cut mark and hash, 17 for the stem's, 4 for
// ".m4a" and 5 for ".part" make 243, under the usual limit of 255.
constexpr std::size_t kMaxNameBytes = 200;

// FNV-1a: the same id gives the same name in every run and build, unlike std::hash.
std::uint64_t stableHash(std::string_view id) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : id) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::filesystem::path folder() { return platform::Places::dataHome("Tavlen") / "AudioLibrary"; }

std::string sanitizedName(std::string_view id) {
    std::string name;
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(id);
    bool cut = false;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view cluster = id.substr(bounds[i], bounds[i + 1] - bounds[i]);
        const platform::text::utf8::Decoded first = platform::text::utf8::decode(cluster, 0);
        // The first scalar decides for the whole cluster, so a letter keeps its combining accents.
        const bool kept = cluster == "_" || cluster == "-" ||
                          (first.valid && platform::text::isLetterOrNumber(first.scalar));
        const std::size_t grows = kept ? cluster.size() : 1;
        // Tested before appending, so a cluster is never split: at 199 bytes a two-byte letter
        // ends the name.
        if (name.size() + grows > kMaxNameBytes) {
            cut = true;
            break;
        }
        if (kept) name += cluster;
        else name += '_';
    }
    // Reached for an empty id, or when the first cluster alone is over the limit.
    if (name.empty()) return std::to_string(stableHash(id));
    if (cut) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(stableHash(id)));
        name += '-';
        name += hex;
    }
    return name;
}

std::string fileStem(std::string_view id) {
    std::string name = sanitizedName(id);
    // "a_b" returns here, while "a/b" goes on to get "~" and 16 hex digits.
    if (name == id) return name;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(stableHash(id)));
    name += '~';
    name += hex;
    return name;
}

std::string libraryKey(std::string_view id, bool soundEffect) {
    if (soundEffect) return std::string(kSoundEffectKeyPrefix) + std::string(id);
    // The music mark is tested too: the id "music:sfx:boom" would otherwise share a key with the
    // id "sfx:boom".
    if (id.starts_with(kSoundEffectKeyPrefix) || id.starts_with(kMusicKeyPrefix))
        return std::string(kMusicKeyPrefix) + std::string(id);
    return std::string(id);
}

std::filesystem::path fileURL(const std::filesystem::path& libraryFolder, std::string_view id) {
    return libraryFolder / (fileStem(id) + std::string(kItemExtension));
}

}  // namespace tavlen::AudioLibraryFolder
