/*
 * Finds the voice model's folder and tells from the disk what it holds, without writing anything.
 * readManifest is the common base: installedManifest adds a length check of each listed file, and
 * ownershipProblem takes a readable manifest as the sign that a folder belongs to the pack.
 */
#include "Tavlen/voice/pack/KokoroVoiceFolder.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"
#include "platform/system/RegularFile.h"
#include "platform/text/Elided.h"

#include <cstdlib>
#include <system_error>

namespace tavlen::KokoroVoiceFolder {
namespace {

namespace fs = std::filesystem;

fs::path withoutTrailingSlash(fs::path p) {
    p = p.lexically_normal();
    // A path such as "/a/b/" has an empty file name after normalizing; its parent is "/a/b". With
    // the slash left on, stagingDirectory would land inside the model folder instead of beside it.
    // The root "/" has no relative part and stays.
    if (p.filename().empty() && p.has_relative_path()) p = p.parent_path();
    return p;
}

}  // namespace

fs::path modelDirectory() {
    const char* value = std::getenv(std::string(kEnvironmentVariable).c_str());
    if (value && *value) {
        std::error_code ec;
        fs::path folder = fs::absolute(fs::path(value), ec);
        if (ec) folder = fs::path(value);
        return withoutTrailingSlash(folder);
    }
    return withoutTrailingSlash(platform::Places::dataHome("Tavlen") / "Voices" / "Kokoro-82M-CoreML");
}

fs::path stagingDirectory(const fs::path& model) { return model.parent_path() / std::string(kStagingName); }

std::optional<KokoroVoiceManifest> readManifest(const fs::path& folder) {
    const fs::path file = folder / std::string(kManifestName);
    std::error_code ec;
    if (platform::RegularFile::problem(file)) return std::nullopt;
    // Asked before the read, so that an oversized file is not loaded into memory.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > KokoroVoiceManifest::kMaxManifestBytes) return std::nullopt;
    try {
        return KokoroVoiceManifest::decode(platform::AtomicFile::read(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<KokoroVoiceManifest> installedManifest(const fs::path& model) {
    std::optional<KokoroVoiceManifest> manifest = readManifest(model);
    if (!manifest) return std::nullopt;
    for (const KokoroVoiceManifest::File& file : manifest->files) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(model / file.path, ec);
        // The cast keeps the value, since decode refuses negative sizes.
        if (ec || size != static_cast<std::uintmax_t>(file.size)) return std::nullopt;
    }
    return manifest;
}

std::optional<std::string> ownershipProblem(const fs::path& folder, std::string_view action) {
    const std::string shown = "\u201C" + platform::text::middleElided(folder.string(), 160) + "\u201D";
    std::error_code ec;
    // Does not follow links, so a dangling link counts as existing and is refused below, while a
    // link to a folder passes on to the folder checks.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (!fs::is_directory(folder, ec))
        return std::string(action) + " " + shown + ": it is no folder of Orvik's voice model.";
    // A folder that cannot be listed must not count as empty, hence the test of the error code.
    if (fs::is_empty(folder, ec) && !ec) return std::nullopt;
    if (readManifest(folder)) return std::nullopt;
    return std::string(action) + " " + shown + ": the folder holds other files and no manifest.json of Orvik's voice model.";
}

}  // namespace tavlen::KokoroVoiceFolder
