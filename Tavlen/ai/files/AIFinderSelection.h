#pragma once
// What the user selected in the file manager, for open_folder with from_finder. Linux file
// managers share no selection with other programs, so the selection always reads as empty and
// the AI is told, in the words of the nothing-selected refusal, to ask for the folder instead.
// The parsing of a selection and its common folder are kept whole for the folder tool.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavlen::AIFinderSelection {

struct Failure {
    std::string message;
    bool operator==(const Failure&) const = default;
};

using ScriptResult = std::variant<std::string, Failure>;
using Selection = std::variant<std::vector<std::filesystem::path>, Failure>;

inline constexpr std::string_view nothingSelected =
    "Nothing is selected in the file manager and no file manager window is open. Ask the user to select the files or "
    "open the folder in the file manager, or to tell you the folder.";

// Blocking: the selection's paths as printed, one a line (on Linux: always the empty text).
ScriptResult runScript();
// Runs the script on the media-read analysis queue and hands the selection to `done` on the
// main thread: a non-empty list of standardized paths, or the failure.
void read(std::function<void(Selection)> done);
// Turns one script result into the selection (the nothing-selected failure for no paths).
Selection selection(const ScriptResult& result);

std::string failureMessage(int status, std::string_view standardError);
std::vector<std::filesystem::path> urls(std::string_view output);
// The folder to list and, unless one existing folder was given, the items to narrow it to.
std::pair<std::filesystem::path, std::optional<std::vector<std::filesystem::path>>> commonFolder(
    const std::vector<std::filesystem::path>& items);
bool isInside(const std::filesystem::path& file, const std::vector<std::filesystem::path>& items);

}  // namespace tavlen::AIFinderSelection
