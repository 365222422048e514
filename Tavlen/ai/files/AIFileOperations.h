#pragma once
// manage_files: moves, renames, new folders and the Trash, only inside the folders the user
// opened to the AI. Every change of a call is planned and checked before the first is made;
// both sides are checked with their links resolved, and links themselves are never moved,
// renamed, trashed or moved into. The Trash needs a one-time token bound to exactly those files.
// Main thread only.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIWorkspace;
class VideoEditProject;
struct AIToolArguments;

namespace AIFileOperations {

enum class Action { move, rename, makeFolder, trash };
std::string_view rawValue(Action action);

struct Step {
    std::optional<std::filesystem::path> source;
    std::optional<std::filesystem::path> destination;
    bool operator==(const Step&) const = default;
};

// A refusal of the plan, worded for the AI.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& message) : std::runtime_error(message) {}
};

struct Execution {
    std::vector<Step> done;
    std::optional<std::string> stopMessage;
};

// Strictly inside one of the folders, both as written and with every link resolved.
bool isInside(const std::filesystem::path& url, const std::vector<std::filesystem::path>& folders);
std::string validatedName(const std::optional<std::string>& newName, const std::filesystem::path& source);
// Reads the file system, changes nothing; throws Refusal.
std::vector<Step> plan(Action action, const std::vector<std::filesystem::path>& files,
                       const std::optional<std::filesystem::path>& target, const std::optional<std::string>& newName,
                       const std::vector<std::filesystem::path>& folders);
// Never throws; stops at the first failing step.
Execution execute(const std::vector<Step>& steps, Action action);
// Nothing when the Trash may go ahead, else the question to answer with.
std::optional<AIToolResult> confirmTrash(const std::vector<std::filesystem::path>& files, const AIToolArguments& arguments,
                                         const std::optional<std::string>& label, AIAccessStore& access,
                                         AIConfirmations& confirmations);
// The tool body.
AIToolResult manageFiles(const AIToolArguments& arguments, const AICallContext& context, AIWorkspace& workspace,
                         AIAccessStore& access, AIConfirmations& confirmations, VideoEditProject* project);

}  // namespace AIFileOperations

}  // namespace tavlen
