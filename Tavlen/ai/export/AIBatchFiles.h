#pragma once
// What the file batch tools (compress_videos, burn_subtitles, convert_subtitles) share: the
// checked list of input files, the output folder, and output names that never overwrite a file
// nor an output another item is about to write. Main thread only.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

class AIWorkspace;
class EncodeQueue;
struct AICallContext;
struct AIToolArguments;
struct AIToolResult;

namespace AIBatchFiles {

using Path = std::filesystem::path;

// The "files" list, each entry checked in order (it exists, it is of the kind) and kept once.
// An entry the AI may not read without asking is only resolved and kept: whether it exists and
// what it holds are told by checkAsked, once the read question has been answered, so that a
// refusal tells nothing of a file outside the AI's folders.
struct InputFiles {
    std::vector<Path> urls;                            // every kept entry, in the order given
    std::vector<std::pair<std::string, Path>> asked;   // the entries as written, still unchecked
    const char* kind = "";
    std::function<bool(const Path&)> isKind;
    // The checks of the asked entries, in order: the first refusal is thrown.
    void checkAsked() const;
};
InputFiles videoFiles(const AIToolArguments& arguments, std::size_t limit, const AIWorkspace& workspace,
                      const AICallContext& context);
InputFiles subtitleFiles(const AIToolArguments& arguments, std::size_t limit, const AIWorkspace& workspace,
                         const AICallContext& context);
// The path refused when nothing is there. A file the AI may not read without asking is not looked
// at: `asked` says so, and the caller checks it with existingFile once the question is answered.
Path existingFile(const std::string& path, const AIWorkspace& workspace, const AICallContext& context,
                  const AIToolArguments& arguments, bool& asked);
Path existingFile(const std::string& path, const AIWorkspace& workspace, const AICallContext& context);

// The output folder: "folder" or the workspace's exports folder. Nothing when it may be written
// (then it exists); otherwise `question` holds the answer that asks the user first. A folder
// outside the AI's folders is neither made nor written before the user agreed.
std::optional<Path> targetFolder(const AIToolArguments& arguments, AIWorkspace& workspace, const AICallContext& context,
                                 std::optional<AIToolResult>& question);

bool isNameTaken(const Path& candidate, const std::function<bool(const Path&)>& exists,
                 const std::set<std::string>& reserved);
bool isOutputTaken(const Path& candidate, const EncodeQueue& queue);
// The first free "stem.ext", "stem 2.ext" ... in the folder; reserves it.
Path chooseOutput(const Path& folder, const std::string& stem, const std::string& extension,
                  const std::function<bool(const Path&)>& exists, std::set<std::string>& reserved);

// Writes the bytes as a new file in one step: fails (platform::FileError) when a file of that
// name exists, also one that appeared after the name was chosen.
void writeNewFile(const Path& file, const std::string& bytes);

std::string standardized(const Path& path);

}  // namespace AIBatchFiles
}  // namespace tavlen
