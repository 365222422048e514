/*
 * Resolves the files and folders a batch call names, and finds and writes output files without
 * replacing existing ones. Input that may only be read after asking is passed on unchecked, and
 * its checks wait for a later call. Paths are compared in their standardized form throughout, for
 * doubled inputs, reserved names and queued outputs alike.
 */
#include "Tavlen/ai/export/AIBatchFiles.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "core/media/ExportFileName.h"
#include "core/subtitles/SubtitleFormat.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen::AIBatchFiles {

namespace {

// Existence comes first, so a missing file is reported in the caller's own words and not as one of
// the wrong kind.
void checkEntry(const std::string& entry, const Path& url, const char* kind, const std::function<bool(const Path&)>& isKind) {
    if (!tavlen::exists(url)) throw AIToolError(entry + " does not exist.");
    if (!isKind(url)) throw AIToolError(url.filename().string() + " is not a " + kind + " file.");
}

InputFiles files(const AIToolArguments& arguments, std::size_t limit, const AIWorkspace& workspace,
                 const AICallContext& context, const char* kind, std::function<bool(const Path&)> isKind) {
    const auto entries = arguments.strings("files");
    if (!entries || entries->empty()) throw AIToolError("files is required.");
    // Counts the entries as given, before duplicates are dropped: with a limit of 2, one file
    // named three times is refused.
    if (entries->size() > limit) throw AIToolError("At most " + std::to_string(limit) + " files per call.");
    InputFiles kept;
    kept.kind = kind;
    // The parameter is empty after this move, so the loop has to use kept.isKind.
    kept.isKind = std::move(isKind);
    std::set<std::string> seen;
    for (const std::string& entry : *entries) {
        const Path url = workspace.fileURL(entry, context);
        // For a file that needs asking, the checks are put off to checkAsked, so no error tells
        // whether it exists before the question is answered.
        const bool asked = workspace.asksBeforeReading(url, arguments, nullptr, context);
        if (!asked) checkEntry(entry, url, kind, kept.isKind);
        // Two spellings with the same standardized path count once, and the first one keeps its
        // place in the order.
        if (!seen.insert(standardized(url)).second) continue;
        kept.urls.push_back(url);
        if (asked) kept.asked.emplace_back(entry, url);
    }
    return kept;
}

}  // namespace

std::string standardized(const Path& path) { return mcpkit::MCPBridge::standardizedPath(path.string()); }

// To be called once reading has been allowed; it throws at the first entry that is missing or of
// the wrong kind.
void InputFiles::checkAsked() const {
    for (const auto& [entry, url] : asked) checkEntry(entry, url, kind, isKind);
}

InputFiles videoFiles(const AIToolArguments& arguments, std::size_t limit, const AIWorkspace& workspace,
                      const AICallContext& context) {
    return files(arguments, limit, workspace, context, "video", [](const Path& p) { return MediaFileTypes::isMovie(p); });
}

// Goes by the file's name alone and does not open it.
InputFiles subtitleFiles(const AIToolArguments& arguments, std::size_t limit, const AIWorkspace& workspace,
                         const AICallContext& context) {
    return files(arguments, limit, workspace, context, "subtitle",
                 [](const Path& p) { return SubtitleFormats::detect(p.filename().string()).has_value(); });
}

// When asked comes back true, the path has not been checked and may not exist; the caller has to
// test it after the question.
Path existingFile(const std::string& path, const AIWorkspace& workspace, const AICallContext& context,
                  const AIToolArguments& arguments, bool& asked) {
    const Path url = workspace.fileURL(path, context);
    asked = workspace.asksBeforeReading(url, arguments, nullptr, context);
    if (!asked && !tavlen::exists(url)) throw AIToolError(path + " does not exist.");
    return url;
}

// Does not consult the read question, so a missing file is reported at once.
Path existingFile(const std::string& path, const AIWorkspace& workspace, const AICallContext& context) {
    const Path url = workspace.fileURL(path, context);
    if (!tavlen::exists(url)) throw AIToolError(path + " does not exist.");
    return url;
}

// An empty result comes with question filled in, which the caller has to return as its answer; a
// folder that cannot be made throws instead.
std::optional<Path> targetFolder(const AIToolArguments& arguments, AIWorkspace& workspace, const AICallContext& context,
                                 std::optional<AIToolResult>& question) {
    Path folder;
    if (auto given = arguments.string("folder"))
        folder = workspace.writeURL("folder", *given, context, "Nothing was written");
    else
        folder = workspace.outputFolder(AIWorkspace::OutputKind::exports, nullptr, context);
    // The check is of the files to come inside the folder, so the folder is what gets granted.
    if ((question = workspace.requireWriteAccess(folder / "these files", arguments, nullptr, context))) return std::nullopt;
    // Reached only with write access, so an open question leaves no new folder behind. A folder
    // that already exists is no error.
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        throw AIToolError("The folder " + folder.string() + " could not be made: " +
                          (error ? error.message() : std::string("a file of that name is in the way")) + ".");
    return folder;
}

bool isNameTaken(const Path& candidate, const std::function<bool(const Path&)>& exists,
                 const std::set<std::string>& reserved) {
    return exists(candidate) || reserved.contains(standardized(candidate));
}

// Counts outputs of active queue items as taken, as their files may not be on disk yet. Other
// items count only through a file that exists.
bool isOutputTaken(const Path& candidate, const EncodeQueue& queue) {
    if (tavlen::exists(candidate)) return true;
    const std::string path = standardized(candidate);
    for (const EncodeItem& item : queue.items())
        if (item.isActive() && standardized(item.outputURL) == path) return true;
    return false;
}

Path chooseOutput(const Path& folder, const std::string& stem, const std::string& extension,
                  const std::function<bool(const Path&)>& exists, std::set<std::string>& reserved) {
    const Path chosen = ExportFileName::unoccupied(
        folder, stem, extension, [&](const Path& candidate) { return isNameTaken(candidate, exists, reserved); });
    // Reserved at once, because the file is written later: a second input with the same stem would
    // otherwise be given the same name.
    reserved.insert(standardized(chosen));
    return chosen;
}

void writeNewFile(const Path& file, const std::string& bytes) {
    // Placed in the target's own folder, since a hard link cannot cross file systems.
    const Path temporary = platform::AtomicFile::temporaryPath(file.parent_path(), file.filename().string());
    platform::AtomicFile::write(temporary, bytes);
    // A hard link never replaces a file: it fails when the name has been taken meanwhile.
    const int linked = ::link(temporary.c_str(), file.c_str());
    // Saved before the removal below, which may overwrite errno.
    const int error = errno;
    std::error_code ignored;
    // Removed in both cases; after a successful link the bytes live on under the final name.
    fs::remove(temporary, ignored);
    if (linked != 0)
        throw platform::FileError(error == EEXIST ? file.filename().string() + " appeared meanwhile and was left as it was."
                                                  : file.string() + " could not be written: " + std::strerror(error));
}

}  // namespace tavlen::AIBatchFiles
