// Where a resume would write and send: a checkpoint is a file anyone could have edited, so
// before it is used the places it names must be the AI's own.
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"

#include "Tavlen/cloud/api/PellamLink.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/text/Elided.h"

namespace tavlen {

namespace fs = std::filesystem;

namespace {
namespace checkpointplaces {

constexpr const char* kNothingDone = " Nothing was written or sent.";

std::string shownPlace(std::string_view text) { return "\u201C" + platform::text::middleElided(text, 160) + "\u201D"; }

// As a write reaches it: standardized, then every existing symbolic link resolved.
fs::path resolved(const fs::path& path) {
    const fs::path plain(mcpkit::MCPBridge::standardizedPath(path.string()));
    std::error_code error;
    const fs::path real = fs::weakly_canonical(plain, error);
    return error ? plain : real;
}

bool isWithin(const fs::path& path, const fs::path& root, bool rootCounts) {
    const std::string inner = path.string(), outer = root.string();
    if (inner == outer) return rootCounts;
    const std::string prefix = outer == "/" ? outer : outer + "/";
    return inner.size() > prefix.size() && inner.compare(0, prefix.size(), prefix) == 0;
}

// A place named by the record lies within the root both as the AI's folders are compared
// (standardized first) and as the system opens it (a ".." after a link leaves the link's
// target), so neither reading leads outside.
bool placeWithin(const fs::path& place, const fs::path& root, bool rootCounts) {
    std::error_code error;
    const fs::path opened = fs::weakly_canonical(place, error);
    return isWithin(resolved(place), root, rootCounts) && !error && isWithin(opened, root, rootCounts);
}

}  // namespace checkpointplaces
}  // namespace

void PellamVoiceCheckpoint::checkPlaces(const fs::path& file, const std::vector<fs::path>& ownedFolders) const {
    using namespace checkpointplaces;
    const std::optional<fs::path> folderPath = FileURL::toPath(input.folder);
    if (!folderPath)
        throw PlaceRefusal("The recovery file names the voice-over folder " + shownPlace(input.folder) +
                           ", which is not a folder on this computer." + kNothingDone);
    const fs::path folder = resolved(*folderPath);
    bool owned = false;
    for (const fs::path& root : ownedFolders)
        if (!root.empty() && placeWithin(*folderPath, resolved(root), true)) owned = true;
    if (!owned)
        throw PlaceRefusal("The recovery file names the voice-over folder " + shownPlace(folder.string()) +
                           ", which is not a folder the AI opened or Orvik keeps its output in (the output folders "
                           "and the project's folder)." +
                           kNothingDone);

    const fs::path own = resolved(fs::absolute(file).parent_path());
    const auto checkFile = [&](const std::string& url, const std::string& what) {
        const std::optional<fs::path> path = FileURL::toPath(url);
        if (path && (placeWithin(*path, folder, false) || placeWithin(*path, own, false))) return;
        throw PlaceRefusal("The recovery file names " + what + " " + shownPlace(path ? path->string() : url) +
                           ", which lies outside the voice-over folder and the recovery file's own folder." +
                           kNothingDone);
    };
    for (std::size_t i = 0; i < batches.size(); ++i)
        if (batches[i].rawFile) checkFile(*batches[i].rawFile, "the audio of batch " + std::to_string(i));
    for (const auto& [line, output] : outputs) checkFile(output.url, "the voice file of line " + std::to_string(line));

    if (referenceURL && PellamLink::read(*referenceURL) != PellamLink::Reading::https)
        throw PlaceRefusal("The recovery file names the voice reference " + shownPlace(*referenceURL) +
                           ", which is not an https address." + kNothingDone);
}

}  // namespace tavlen
