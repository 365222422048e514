/*
 * Turns one file request into a list of source and destination pairs, checks the whole list, then
 * carries it out. manageFiles drives the sequence: it reads the arguments, has plan build the
 * steps or throw a Refusal, asks through confirmTrash before files go to the Trash, runs execute
 * and reports what was done. No state is kept here between calls, so a confirmed trash request is
 * planned anew from the arguments that come with the token. plan must come before execute, which
 * does not repeat the folder and link checks.
 */
#include "Tavlen/ai/files/AIFileOperations.h"
#include "platform/text/LinuxWords.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/files/TrashItem.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/text/Spaces.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen::AIFileOperations {

using mcpkit::JSONValue;

namespace {

// Indexed by the value of Action and searched the other way in manageFiles, so the order must stay
// that of the enum: make_folder is at 2, as Action::makeFolder is.
constexpr std::array<std::string_view, 4> kActions{"move", "rename", "make_folder", "trash"};

fs::path standardized(const fs::path& path) { return fs::path(mcpkit::MCPBridge::standardizedPath(path.string())); }

// The added slash makes the match end at a folder boundary: with root /d/a, /d/a/x matches but
// /d/ab and /d/a itself do not. The root / already ends in a slash and gets no second one.
bool strictlyInside(const std::string& path, const std::string& root) {
    const std::string prefix = root == "/" ? root : root + "/";
    return path.size() > prefix.size() && path.starts_with(prefix);
}

// Something is there, a link (even one that leads nowhere) included.
bool occupied(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// symlink_status looks at the link itself; status would follow it and report the kind of what it
// leads to.
bool isLink(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// One of the folders itself, as written and with its links resolved.
bool isNamedFolder(const fs::path& url, const std::vector<fs::path>& folders) {
    // plan uses this to let files be moved straight into a named folder, which isInside turns down
    // because it wants a path below one. Both forms must match for the same folder.
    const fs::path plain = standardized(url), real = AIReadGrants::resolved(url);
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
        return standardized(folder) == plain && AIReadGrants::resolved(folder) == real;
    });
}

std::string name(const fs::path& path) { return standardized(path).filename().string(); }

// Moves without ever replacing what is at the destination, also when it appeared after the plan.
std::error_code moveItem(const fs::path& source, const fs::path& destination) {
    // The kernel checks and renames in one step and fails with EEXIST when the destination is
    // taken, so nothing can appear there between a check and the move.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Saved at once, since later calls may overwrite errno.
    const int failure = errno;
    if (failure == EINVAL) {  // a file system without the no-replace rename
        if (occupied(destination)) return std::make_error_code(std::errc::file_exists);
        std::error_code error;
        fs::rename(source, destination, error);
        return error;
    }
    // EEXIST and other failures go back as they are; EXDEV alone goes on to the copy.
    if (failure != EXDEV) return {failure, std::generic_category()};
    // Another file system: a copy next to the destination, then the original goes.
    std::error_code error;
    if (occupied(destination)) return std::make_error_code(std::errc::file_exists);
    // recursive takes a folder's contents along; copy_symlinks keeps links inside it as links
    // instead of copying what they lead to.
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        std::error_code ignored;
        // Clears away a half-made copy. A failure to do so is ignored, so the error reported is
        // that of the copy; the source has not been touched yet.
        fs::remove_all(destination, ignored);
        return error;
    }
    // Reached only after a complete copy, so a failed copy leaves the original in place.
    fs::remove_all(source, error);
    return error;
}

}  // namespace

std::string_view rawValue(Action action) { return kActions[static_cast<std::size_t>(action)]; }

// The written path catches a plain way out of the folder, the resolved one a link on the way:
// /d/a/link/x passes as text for /d/a but fails when link leads to /e. Being strict, it also keeps
// plan from moving, renaming or trashing a named folder itself, unless that lies inside another
// named one.
bool isInside(const fs::path& url, const std::vector<fs::path>& folders) {
    const std::string plain = standardized(url).string(), real = AIReadGrants::resolved(url).string();
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
        return strictlyInside(plain, standardized(folder).string()) &&
               strictlyInside(real, AIReadGrants::resolved(folder).string());
    });
}

std::string validatedName(const std::optional<std::string>& newName, const fs::path& source) {
    // A missing name becomes an empty one and is refused below like a blank name.
    const std::string trimmed(platform::text::trimWhiteSpace(newName.value_or("")));
    if (trimmed.empty() || trimmed.find('/') != std::string::npos || trimmed.find(':') != std::string::npos ||
        trimmed == "." || trimmed == "..")
        throw Refusal("new_name must be a plain file name (no folders).");
    const std::string sourceExtension = standardized(source).extension().string();
    // An extension left out is taken from the source: Report for old.pdf gives Report.pdf, while
    // Report.txt is used as written.
    if (fs::path(trimmed).extension().empty() && !sourceExtension.empty()) return trimmed + sourceExtension;
    return trimmed;
}

// Checks shared by the actions come first, then each case builds its steps, and the last loop
// looks at the finished steps. A Refusal at any point drops the whole list, so one bad file stops
// the good ones too.
std::vector<Step> plan(Action action, const std::vector<fs::path>& files, const std::optional<fs::path>& target,
                       const std::optional<std::string>& newName, const std::vector<fs::path>& folders) {
    if (folders.empty())
        throw Refusal("Open the user's folder with open_folder first; Orvik only organises files inside folders the user "
                      "named.");
    for (const fs::path& file : files) {
        const std::string path = standardized(file).string();
        // Comes before the existence check, so a path outside the folders gets the same answer
        // whether or not something is there.
        if (!isInside(file, folders)) throw Refusal(path + " is not inside a folder the user named; Orvik does not touch it.");
        if (!occupied(file)) throw Refusal(path + " does not exist.");
        // A link is refused whatever it leads to: moving or trashing one is never what was meant.
        if (isLink(file)) throw Refusal(path + " is a symbolic link; Orvik does not move, rename or trash links.");
    }
    std::vector<Step> steps;
    switch (action) {
    case Action::move: {
        if (!target || files.empty()) throw Refusal("files and to are required.");
        if (!isInside(*target, folders) && !isNamedFolder(*target, folders))
            throw Refusal(standardized(*target).string() + " is not inside a folder the user named.");
        if (isLink(*target))
            throw Refusal(standardized(*target).string() + " is a symbolic link; Orvik does not move files into links.");
        const fs::path into = standardized(*target);
        const std::string realInto = AIReadGrants::resolved(into).string();
        std::set<std::string> destinations;
        for (const fs::path& file : files) {
            // Compared with links resolved, so a link cannot hide that a folder would go into
            // itself. Moving /d/a to /d/a/b is refused because /d/a/b starts with /d/a/; the slash
            // keeps /d/ab from being caught as well.
            const std::string realFile = AIReadGrants::resolved(file).string();
            if (realInto == realFile || realInto.starts_with(realFile + "/"))
                throw Refusal("Cannot move " + name(file) + " into itself.");
            const fs::path destination = into / name(file);
            // Such a file gets no step, so a call can succeed with nothing moved. This must
            // precede the occupied test, which would find the file itself and refuse it.
            if (AIReadGrants::resolved(destination) == AIReadGrants::resolved(file)) continue;  // already there
            // The set catches clashes the disk cannot show yet: if /d/x/a.txt and /d/y/a.txt both
            // go to /d/z, neither is there at planning time, and the second is refused because the
            // first has claimed the name.
            if (occupied(destination) || !destinations.insert(AIReadGrants::resolved(destination).string()).second)
                throw Refusal(name(file) + " already exists in " + into.filename().string() +
                              "; rename one of them first.");
            steps.push_back({standardized(file), destination});
        }
        break;
    }
    case Action::rename: {
        if (files.size() != 1) throw Refusal("Rename one file at a time.");
        const std::string chosen = validatedName(newName, files.front());
        // validatedName has ruled out slashes and dot names, so the result stays in the source's
        // folder. The source's present name counts as taken and is refused below.
        const fs::path destination = standardized(files.front()).parent_path() / chosen;
        if (occupied(destination)) throw Refusal(chosen + " already exists in that folder; choose another name.");
        steps.push_back({standardized(files.front()), destination});
        break;
    }
    case Action::makeFolder: {
        if (!target) throw Refusal("path is required.");
        // The parent folders need not exist, since execute creates the missing ones.
        if (!isInside(*target, folders)) throw Refusal(standardized(*target).string() + " is not inside a folder the user named.");
        if (occupied(*target)) throw Refusal(name(*target) + " already exists.");
        steps.push_back({std::nullopt, standardized(*target)});
        break;
    }
    case Action::trash:
        if (files.empty()) throw Refusal("files is required.");
        // The place in the Trash is not known until execute fills it in.
        for (const fs::path& file : files) steps.push_back({standardized(file), std::nullopt});
        break;
    }
    // Every place written keeps to the rules of the project tools' writes: no control character
    // in a name, no name or path longer than the file system takes, nothing in a system folder.
    for (const Step& step : steps) {
        if (step.source)
            if (auto system = AIWorkspace::systemFolderHolding(AIReadGrants::resolved(*step.source).string()))
                throw Refusal("Not done: " + standardized(*step.source).string() + " lies in " + system->folder +
                              ", where " + system->holds + ", not the user's files.");
        if (step.destination) {
            // Rewrapped so that callers of plan have one exception type to catch for a refused
            // path.
            try {
                AIWorkspace::refuseUnwritable(*step.destination, "Not done");
            } catch (const AIToolError& refusal) {
                throw Refusal(refusal.what());
            }
        }
    }
    return steps;
}

Execution execute(const std::vector<Step>& steps, Action action) {
    Execution result;
    for (const Step& step : steps) {
        std::error_code error;
        std::optional<std::string> failure;
        // A copy, because moveToTrash fills in the destination that the plan left empty, and
        // manageFiles reports it as in_trash.
        Step done = step;
        switch (action) {
        case Action::move:
        case Action::rename:
            // A step lacking a side that its action needs is passed over, counted neither as done
            // nor as a failure.
            if (!step.source || !step.destination) continue;
            // The target folder of a move may not exist yet. For a folder that is already there
            // the call changes nothing and gives no error.
            fs::create_directories(step.destination->parent_path(), error);
            if (!error) error = moveItem(*step.source, *step.destination);
            break;
        case Action::makeFolder:
            if (!step.destination) continue;
            fs::create_directories(*step.destination, error);
            break;
        case Action::trash: {
            if (!step.source) continue;
            failure = moveToTrash(*step.source, done.destination);
            break;
        }
        }
        // Moves and new folders report through error, the Trash through failure; from here on both
        // are handled as failure.
        if (error) failure = error.message();
        if (failure) {
            const std::string which = step.source ? name(*step.source) : step.destination ? name(*step.destination) : "?";
            result.stopMessage = "Stopped at " + which + ": " + *failure;
            // Steps already done are not rolled back. They are returned with the message, and the
            // remaining steps are not tried.
            return result;
        }
        result.done.push_back(std::move(done));
    }
    return result;
}

std::optional<AIToolResult> confirmTrash(const std::vector<fs::path>& files, const AIToolArguments& arguments,
                                         const std::optional<std::string>& label, AIAccessStore& access,
                                         AIConfirmations& confirmations) {
    // With full access no question is asked, and a token sent along is not looked at.
    if (access.mode() == AIAccessMode::full) return std::nullopt;
    std::vector<std::string> paths;
    for (const fs::path& file : files) paths.push_back(standardized(file).string());
    // Sorting makes the action text independent of the order of the files: /d/b with /d/a and /d/a
    // with /d/b both give trash:/d/a|/d/b, so a repeated call may list them differently and still
    // match its token.
    std::sort(paths.begin(), paths.end());
    std::string action = "trash:";
    for (std::size_t i = 0; i < paths.size(); ++i) action += (i ? "|" : "") + paths[i];
    const std::optional<std::string> token = arguments.string("confirm_token");
    const AIConfirmations::Outcome outcome = confirmations.verify(token, action);
    if (outcome == AIConfirmations::Outcome::accepted) return std::nullopt;
    std::string names;
    // At most five names are spelled out: seven files give five names and "and 2 more".
    for (std::size_t i = 0; i < files.size() && i < 5; ++i) names += (i ? ", " : "") + name(files[i]);
    if (files.size() > 5) names += " and " + std::to_string(files.size() - 5) + " more";
    const std::string question = label ? "Orvik will move " + *label + " (" + names + ") to the Trash. Go ahead?"
                                       : "Orvik will move " + std::to_string(files.size()) +
                                             " file(s) to the Trash: " + names + ". Go ahead?";
    // The outcome goes along only when a token was sent, which sets a first request apart from one
    // whose token was not accepted.
    return confirmations.token(action, question, token ? std::optional(outcome) : std::nullopt);
}

AIToolResult manageFiles(const AIToolArguments& arguments, const AICallContext& context, AIWorkspace& workspace,
                         AIAccessStore& access, AIConfirmations& confirmations, VideoEditProject* project) {
    const std::vector<std::string> allowed(kActions.begin(), kActions.end());
    if (!arguments.member("action")) throw AIToolError("action is required: move, rename, make_folder, trash.");
    const std::string chosen = *arguments.choice("action", allowed);
    const auto action = static_cast<Action>(std::find(allowed.begin(), allowed.end(), chosen) - allowed.begin());

    std::vector<fs::path> files;
    for (const std::string& path : arguments.strings("files").value_or(std::vector<std::string>{}))
        files.push_back(workspace.fileURL(path, context));
    // Added to the list above, so a call may use files, file or both.
    if (auto one = arguments.string("file")) files.push_back(workspace.fileURL(*one, context));
    std::optional<fs::path> target;
    // When both to and path are given, to wins and path is not read.
    if (auto to = arguments.string("to")) target = workspace.fileURL(*to, context);
    else if (auto path = arguments.string("path")) target = workspace.fileURL(*path, context);
    const std::optional<std::string> newName = arguments.string("new_name");

    std::vector<Step> steps;
    try {
        steps = plan(action, files, target, newName, workspace.folders(context));
    } catch (const Refusal& refusal) {
        throw AIToolError(refusal.what());
    }
    // Asked after planning, so the question covers files that passed the checks, and before
    // execute, so an unconfirmed call changes nothing.
    if (action == Action::trash) {
        std::vector<fs::path> sources;
        for (const Step& step : steps)
            if (step.source) sources.push_back(*step.source);
        if (auto question = confirmTrash(sources, arguments, std::nullopt, access, confirmations)) return *question;
    }
    const Execution execution = execute(steps, action);
    // Also runs when a later step failed, since the files already moved may be media the project
    // refers to.
    if ((action == Action::move || action == Action::rename) && !execution.done.empty() && project)
        project->revalidateMedia();

    JSONValue::Array done;
    for (const Step& step : execution.done) {
        JSONValue::Object entry;
        if (step.source) entry["from"] = workspace.displayPath(*step.source, context);
        if (action == Action::trash) {
            if (step.destination) entry["in_trash"] = step.destination->string();
        } else if (step.destination) {
            entry["to"] = workspace.displayPath(*step.destination, context);
        }
        done.push_back(JSONValue(std::move(entry)));
    }
    JSONValue::Object payload{{"action", std::string(rawValue(action))},
                              {"done", JSONValue(std::move(done))},
                              {"note", platform::text::keyGlyphs("File changes are not undone by Command-Z or undo; tell "
                                                                 "the user what you moved, renamed or trashed (trashed "
                                                                 "files are in the Trash).")}};
    // A stopped run is marked as an error but still carries done, so the AI learns which changes
    // were made before the stop.
    if (execution.stopMessage) payload["error"] = *execution.stopMessage;
    AIToolResult result = AIToolResult::ok(JSONValue(std::move(payload)));
    result.isError = execution.stopMessage.has_value();
    return result;
}

}  // namespace tavlen::AIFileOperations
