/*
 * Places the paths of AI tool calls in a working folder and decides which files a call may read or
 * write without asking. A path goes through writeURL or fileURL to become absolute, then through
 * requireReadAccess or requireWriteAccess, which return nothing to let the call go on, or a
 * question for it to answer with. When the answer comes back as an accepted token, its files wait
 * in pending_ until settleGrants ends the call, so settleGrants has to follow the call's last
 * access check. Full access mode skips the questions, but not the refusals in writeURL.
 */
#include "Tavlen/ai/access/AIWorkspace.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/system/Places.h"
#include "platform/text/ControlCharacters.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <array>
#include <climits>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// Indexed by the value of OutputKind in subfolder(), so the names must stay in the order of that
// enum, and a new kind needs its name at the same position.
constexpr std::array<std::string_view, 6> kSubfolders{"Exports", "Projects", "Voiceovers", "Sound Effects", "Generated",
                                                      "Screen Recordings"};

// Tidies the path only; where symbolic links matter, AIReadGrants::resolved is used instead.
fs::path standardized(const fs::path& path) { return fs::path(mcpkit::MCPBridge::standardizedPath(path.string())); }

// The error_code overload keeps an unreadable or vanished path from throwing; it simply counts as
// no folder.
bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Follows links, so a link whose target is gone counts as missing.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Strictly inside: the root itself does not count.
bool isInside(const std::string& path, const std::string& root) {
    // The closing "/" keeps a sibling with a longer name out: "/a/bc" does not start with "/a/b/",
    // while "/a/b/c" does. The root "/" already ends in one, and "//" would match nothing.
    const std::string prefix = root == "/" ? root : root + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// How many agreements wait for their calls to end at once; a call that never ends leaves no more.
constexpr std::size_t kMostPendingTokens = 64;

// Returns a pointer instead of a copy, so the result must not outlive the arguments. Null when the
// call brought no token.
const std::string* tokenIn(const AIToolArguments& arguments) {
    const mcpkit::JSONValue* member = arguments.member("confirm_token");
    return member ? member->stringValue() : nullptr;
}

}  // namespace

// Compares text alone and touches no disk, so a path still holding ".." or a link would be judged
// by its spelling. refuseUnwritable therefore passes both the standardized and the resolved form.
std::optional<AIWorkspace::SystemFolder> AIWorkspace::systemFolderHolding(const std::string& path) {
    static const std::array<std::pair<std::string_view, std::string_view>, 6> kFolders{{
        {"/proc", "the system keeps the state of running programs"},
        {"/sys", "the system keeps the state of its devices and kernel"},
        {"/dev", "the system keeps its devices"},
        {"/run", "running programs keep their sockets and state"},
        {"/etc", "the system keeps its settings"},
        {"/boot", "the system keeps what starts the computer"},
    }};
    auto within = [&](std::string_view root) { return path == root || isInside(path, std::string(root)); };
    // Must come before the loop, where "/run" would also match mounted drives:
    // "/run/media/USER/DISK/a.mp4" gives nothing, "/run/user/1000/a" gives the "/run" entry.
    if (within("/run/media")) return std::nullopt;
    for (const auto& [folder, holds] : kFolders)
        if (within(folder)) return SystemFolder{std::string(folder), std::string(holds)};
    return std::nullopt;
}

fs::path resolvedFileURL(const std::string& path, const std::optional<fs::path>& base) {
    std::string text = path;
    // Dropping only the "~" keeps the slash, so "~/a" becomes the home path plus "/a". A name such
    // as "~other" is not expanded and counts as relative.
    if (text == "~" || text.starts_with("~/")) text = platform::Places::home().string() + text.substr(1);
    fs::path file(text);
    if (!file.is_absolute()) file = (base ? *base : fs::current_path()) / file;
    return standardized(file);
}

std::string relativeDisplayPath(const fs::path& file, const std::optional<fs::path>& base) {
    const std::string path = standardized(file).string();
    if (base) {
        const std::string root = standardized(*base).string();
        // Skips the root and the slash after it: with root "/a/b" (4 characters), "/a/b/c.mp4" is
        // cut at 5 and gives "c.mp4". For "/" the root is itself that slash, so 1 is enough. The
        // base folder itself is not inside, so it is shown in full.
        if (isInside(path, root)) return path.substr(root == "/" ? 1 : root.size() + 1);
    }
    return path;
}

std::string_view AIWorkspace::subfolder(OutputKind kind) { return kSubfolders[static_cast<std::size_t>(kind)]; }

// The grants, access store and confirmations are kept as references and must outlive the
// workspace.
AIWorkspace::AIWorkspace(AIReadGrants& grants, AIAccessStore& access, AIConfirmations& confirmations,
                         std::function<std::vector<std::string>(std::string_view)> textInEveryLanguage)
    : grants_(grants), access_(access), confirmations_(confirmations), textInEveryLanguage_(std::move(textInEveryLanguage)) {}

// The English name and the current translation are included even when no textInEveryLanguage_ was
// given. The set is built once and not changed afterwards, so the returned reference stays valid
// as long as the workspace.
const std::set<std::string>& AIWorkspace::projectsFolderNames() const {
    if (!projectsFolderNames_) {
        std::set<std::string> names{"Projects", localized("Projects")};
        if (textInEveryLanguage_)
            for (std::string& name : textInEveryLanguage_("Projects")) names.insert(std::move(name));
        projectsFolderNames_ = std::move(names);
    }
    return *projectsFolderNames_;
}

void AIWorkspace::open(const fs::path& folder, const std::optional<AICallContext>& context) {
    const fs::path clean = standardized(folder);
    // Opening a folder again moves it to the end instead of listing it twice: A, B, A leaves B, A.
    // base() relies on this, as it takes the last entry for the newest folder.
    std::erase(folders_, clean);
    folders_.push_back(clean);
    if (context && context->session) sessionFolders_[*context->session] = clean;
}

std::vector<fs::path> AIWorkspace::folders(const std::optional<AICallContext>&) const {
    // Every folder an AI session opened, whichever session opened it.
    return folders_;
}

// The project's folder wins over the session's, so calls on a project stay in its folder even
// after the session opens another. A project without a folder falls through to the session's.
std::optional<fs::path> AIWorkspace::openedFolder(const AICallContext& context) const {
    if (context.projectID)
        if (auto it = projectFolders_.find(*context.projectID); it != projectFolders_.end()) return it->second;
    if (context.session)
        if (auto it = sessionFolders_.find(*context.session); it != sessionFolders_.end()) return it->second;
    return std::nullopt;
}

// Copies the folder as it is now: a later open() by the session does not move the project. An
// earlier folder of the project is replaced, and nothing changes when the session has opened none.
void AIWorkspace::adoptSessionFolder(const std::string& projectID, const std::string& session) {
    if (auto it = sessionFolders_.find(session); it != sessionFolders_.end()) projectFolders_[projectID] = it->second;
}

// A call with a context never falls back to folders_.back(), since that may be the folder of
// another session. Only a caller without a context gets the newest folder.
std::optional<fs::path> AIWorkspace::base(const std::optional<AICallContext>& context) const {
    if (context) return openedFolder(*context);
    if (folders_.empty()) return std::nullopt;
    return folders_.back();
}

fs::path AIWorkspace::fileURL(const std::string& path, const std::optional<AICallContext>& context) const {
    const std::optional<fs::path> callBase = base(context);
    const fs::path first = resolvedFileURL(path, callBase);
    std::optional<fs::path> own;
    if (context && context->session)
        if (auto it = sessionFolders_.find(*context->session); it != sessionFolders_.end()) own = it->second;
    // The session's own folder is a second chance, used when the call works in a different folder
    // that lacks the file. With project folder /a and session folder /b, "x.mp4" found only in /b
    // gives /b/x.mp4; found in neither it gives /a/x.mp4, so a new file lands in the call's
    // folder.
    if (!own || (callBase && standardized(*callBase) == standardized(*own)) || pathExists(first)) return first;
    const fs::path second = resolvedFileURL(path, own);
    return pathExists(second) ? second : first;
}

std::string AIWorkspace::displayPath(const fs::path& file, const std::optional<AICallContext>& context) const {
    return relativeDisplayPath(file, base(context));
}

const std::set<std::string>& AIWorkspace::productFolderNames() {
    static const std::set<std::string> names{"Orvik", "Tavlen"};
    return names;
}

// Undoes what outputFolder adds for projects: /w/Orvik/Projects/a gives /w, while /w/Clips/a gives
// /w/Clips. Without this step the output of a project saved in the product folder would nest, as
// in /w/Orvik/Projects/Orvik/Exports.
fs::path AIWorkspace::productFolderBase(const fs::path& document, const std::set<std::string>& subfolders) {
    const fs::path holder = standardized(document).parent_path();
    const fs::path parent = holder.parent_path();
    if (productFolderNames().contains(parent.filename().string()) && subfolders.contains(holder.filename().string()))
        return parent.parent_path();
    return holder;
}

// A project that was never saved has no document path and so no folder of its own.
std::optional<fs::path> AIWorkspace::projectFolder(const VideoEditProject* project) const {
    if (!project || !project->documentURL()) return std::nullopt;
    return projectFolderOf(*project->documentURL(), projectsFolderNames(), platform::Places::home());
}

std::optional<fs::path> AIWorkspace::projectFolderOf(const fs::path& document, const std::set<std::string>& subfolders,
                                                     const fs::path& home) {
    const fs::path base = productFolderBase(document, subfolders);
    if (!AIReadGrants::isTooBroad(base, home)) return base;
    const fs::path holder = standardized(document).parent_path();
    // The base differs from the holder only when the document lies in a product folder, and then
    // the holder's parent is that product folder. For ~/Orvik/Projects/a the base is the home,
    // which is too broad, so ~/Orvik is returned.
    if (base != holder && !AIReadGrants::isTooBroad(holder.parent_path(), home)) return holder.parent_path();
    return std::nullopt;
}

bool AIWorkspace::isReadableWithoutAsking(const fs::path& file, const VideoEditProject* project,
                                          const std::optional<AICallContext>& context) const {
    // Links are resolved on both sides, so a link inside a workspace folder cannot reach outside it.
    const std::string path = AIReadGrants::resolved(file).string();
    std::vector<fs::path> roots = folders(context);
    if (auto own = projectFolder(project)) roots.push_back(*own);
    for (const fs::path& root : roots)
        if (isInside(path, AIReadGrants::resolved(root).string())) return true;
    if (grants_.allows(file)) return true;
    // Media the project already refers to may be read wherever it lies. The match is on the exact
    // standardized path, so it opens that one file and not its neighbours. References that give no
    // file path are skipped.
    if (project) {
        const std::string plain = standardized(file).string();
        for (const std::string& url : project->state().referencedMediaURLs())
            if (auto media = FileURL::toPath(url); media && standardized(*media).string() == plain) return true;
    }
    return false;
}

// Makes the same test per file as requireReadAccess, and the two must stay in step. It verifies no
// token, so a token that has come with the call but is not yet accepted still counts as asking.
bool AIWorkspace::asksBeforeReading(const fs::path& file, const AIToolArguments& arguments,
                                    const VideoEditProject* project, const std::optional<AICallContext>& context) const {
    return access_.mode() != AIAccessMode::full && !isReadableWithoutAsking(file, project, context) &&
           !agreedInThisCall(file, arguments);
}

std::optional<AIToolResult> AIWorkspace::requireReadAccess(const std::vector<fs::path>& files, const std::string& verb,
                                                           const AIToolArguments& arguments, const VideoEditProject* project,
                                                           const std::optional<AICallContext>& context) {
    if (access_.mode() == AIAccessMode::full) return std::nullopt;
    // A set sorts the paths and drops duplicates, so the same files give the same action text in
    // whatever order the tool lists them. The token is verified against that text.
    std::set<std::string> outside;
    for (const fs::path& file : files)
        if (!isReadableWithoutAsking(file, project, context) && !agreedInThisCall(file, arguments))
            outside.insert(standardized(file).string());
    if (outside.empty()) return std::nullopt;
    // Two files give "read:/a/1.mp4|/b/2.mp4". A call repeated with another set of outside files
    // makes another text, so it is a different action to agree to.
    std::string action = "read:";
    std::vector<fs::path> paths;
    for (const std::string& path : outside) {
        action += (paths.empty() ? "" : "|") + path;
        paths.emplace_back(path);
    }
    const std::optional<std::string> token = arguments.string("confirm_token");
    const AIConfirmations::Outcome outcome = confirmations_.verify(token, action);
    if (outcome == AIConfirmations::Outcome::accepted) {
        // Remembered at once, whatever the rest of the call meets.
        grants_.grant(paths);
        agreed(*token, paths);
        return std::nullopt;
    }
    std::string names;
    // Names at most five files: seven outside files give five names and " and 2 more".
    for (std::size_t i = 0; i < paths.size() && i < 5; ++i)
        names += (i ? ", " : "") + AIArgumentBounds::quotedArgument(paths[i].filename().string());
    if (paths.size() > 5) names += " and " + std::to_string(paths.size() - 5) + " more";
    const std::string question = "Orvik needs to " + verb + " " + names + ", " +
                                 (paths.size() == 1 ? "which is" : "which are") +
                                 " outside the folder you opened. Allow it? Orvik then remembers that folder and does "
                                 "not ask again for files in it.";
    // The outcome is passed on only when the call brought a token; on a first question there is no
    // failed token to tell of.
    return confirmations_.token(action, question, token ? std::optional(outcome) : std::nullopt);
}

void AIWorkspace::agreed(const std::string& token, const std::vector<fs::path>& files) {
    // Makes room only for a token not yet held. The map is ordered by token text, so the entry
    // dropped is the one that sorts first, not the oldest, and its call then finds nothing left to
    // settle.
    if (pending_.size() >= kMostPendingTokens && !pending_.contains(token)) pending_.erase(pending_.begin());
    std::vector<fs::path>& waiting = pending_[token];
    waiting.insert(waiting.end(), files.begin(), files.end());
}

// Asks whether the file would be allowed if the token's files were granted, so neighbours count
// too: after agreeing to /data/clips/a.mp4, the same call may also use /data/clips/a.srt. A token
// that was not accepted has no entry and gives false.
bool AIWorkspace::agreedInThisCall(const fs::path& file, const AIToolArguments& arguments) const {
    const std::string* token = tokenIn(arguments);
    if (!token) return false;
    auto it = pending_.find(*token);
    return it != pending_.end() && grants_.wouldAllow(file, it->second);
}

void AIWorkspace::settleGrants(const AIToolArguments& arguments, bool succeeded) {
    const std::string* token = tokenIn(arguments);
    if (!token) return;
    auto it = pending_.find(*token);
    if (it == pending_.end()) return;
    // A place agreed for writing is remembered once the call ended well; what was agreed for
    // reading is remembered already.
    const std::vector<fs::path> files = std::move(it->second);
    // The entry goes whether the call succeeded or failed, which is why the files are moved out
    // first. After a failed call a write agreement is gone, and the next call has to ask again.
    pending_.erase(it);
    if (succeeded) grants_.grant(files);
}

fs::path AIWorkspace::writeURL(const std::string& key, const std::string& path, const std::optional<AICallContext>& context,
                              const std::string& refusal) const {
    // Checked as given first, so a name that is far too long is refused before anything reads it.
    refuseUnwritable(path, refusal);
    // Must agree with resolvedFileURL on what counts as a full path, "~" forms included.
    const bool absolute = path.starts_with('/') || path == "~" || path.starts_with("~/");
    // Without this refusal, resolvedFileURL would place the relative path in the process's current
    // folder.
    if (!absolute && !base(context))
        throw AIToolError(refusal + ": " + key + " \"" + platform::text::middleElided(path, 80) +
                          "\" is not a full path, and no folder is opened for this session to hold it. Pass a full path "
                          "(starting with / or ~), or open the folder with open_folder first.");
    const fs::path file = fileURL(path, context);
    // The first check sees a relative path as given and stops before the system folders. Only the
    // full path shows where it leads, such as "../../etc/x" from /home/USER.
    refuseUnwritable(file, refusal);
    return file;
}

void AIWorkspace::refuseUnwritable(const fs::path& file, const std::string& refusal) {
    const std::string& text = file.native();
    if (platform::text::holdsControlCharacter(text))
        throw AIToolError(refusal + ": the path holds a control character (a line break, a tab, a mark that reorders the text or the like), which Orvik "
                                    "does not put in file or folder names. Use a name without one.");
    // PATH_MAX counts the closing null byte, so the longest accepted path is one byte shorter.
    if (text.size() >= PATH_MAX)
        throw AIToolError(refusal + ": the path is " + std::to_string(text.size()) + " bytes long; the file system takes at "
                          "most " + std::to_string(PATH_MAX - 1) + ". Use a shorter one.");
    // NAME_MAX does not count a null byte, so a name of exactly that length passes. Both limits
    // are in bytes, and a letter outside ASCII takes two or more in UTF-8.
    for (const fs::path& part : file)
        if (part.native().size() > NAME_MAX)
            throw AIToolError(refusal + ": the name \"" + platform::text::middleElided(part.native(), 60) + "\" is " +
                              std::to_string(part.native().size()) + " bytes long; the file system takes at most " +
                              std::to_string(NAME_MAX) + " bytes for one name. Use a shorter name.");
    // A relative path has no place yet, and resolving it here would judge it against the wrong
    // folder.
    if (!file.is_absolute()) return;
    const std::string real = AIReadGrants::resolved(file).string();
    // Both forms are needed: the resolved one catches a link in the user's folder that leads into
    // /etc, the written one catches a path under /etc whose link leads out of it.
    for (const std::string& path : {standardized(file).string(), real})
        if (auto system = systemFolderHolding(path))
            throw AIToolError(refusal + ": " + platform::text::middleElided(path, 200) + " lies in " + system->folder +
                              ", where " + system->holds + ", not the user's documents. Choose another folder.");
    std::error_code error;
    // Follows links, so a link to a device is refused as well. A file that does not exist yet
    // passes, as does a folder.
    const fs::file_status status = fs::status(file, error);
    if (!error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
        throw AIToolError(refusal + ": " + file.string() + " is a device or another special file, not a document.");
}

std::vector<fs::path> AIWorkspace::ownedFolders(const VideoEditProject* project,
                                                const std::optional<AICallContext>& context) const {
    std::vector<fs::path> roots = folders(context);
    if (auto own = projectFolder(project)) roots.push_back(*own);
    // The workspace's own product folder (Orvik, or Tavlen from before the rename), where
    // projects and exports go without a folder of their own.
    roots.push_back(outputFolder(OutputKind::projects, project, context).parent_path());
    const fs::path home = platform::Places::home();
    // An opened home folder or drive root therefore does not allow writing all over it, while a
    // product folder inside it, such as ~/Orvik, stays in the list.
    std::erase_if(roots, [&home](const fs::path& root) { return AIReadGrants::isTooBroad(root, home); });
    return roots;
}

// Checks the mode, the owned folders, the grants and this call's agreement in that order, and only
// then the token, so a token is verified only when the write depends on it.
std::optional<AIToolResult> AIWorkspace::requireWriteAccess(const fs::path& file, const AIToolArguments& arguments,
                                                            const VideoEditProject* project,
                                                            const std::optional<AICallContext>& context) {
    if (access_.mode() == AIAccessMode::full) return std::nullopt;
    // Links are resolved on both sides, as for reading: a link to a folder writes where it leads.
    const fs::path real = AIReadGrants::resolved(file);
    for (const fs::path& root : ownedFolders(project, context))
        if (isInside(real.string(), AIReadGrants::resolved(root).string())) return std::nullopt;
    if (grants_.allows(file) || agreedInThisCall(file, arguments)) return std::nullopt;
    // The "write:" prefix keeps this action apart from the "read:" one for the same path.
    const std::string action = "write:" + standardized(file).string();
    const std::optional<std::string> token = arguments.string("confirm_token");
    const AIConfirmations::Outcome outcome = confirmations_.verify(token, action);
    if (outcome == AIConfirmations::Outcome::accepted) {
        // Unlike an accepted read, nothing is granted here: the file only waits in pending_, and
        // settleGrants remembers it if the call succeeds.
        agreed(*token, {file});
        return std::nullopt;
    }
    // Shows the folder with its links resolved, so the user agrees to the place where the file
    // will really lie and not to the name of a link.
    const std::string question = "Orvik needs to save " + AIArgumentBounds::quotedArgument(file.filename().string()) +
                                 " in " + AIArgumentBounds::quotedArgument(real.parent_path().string()) +
                                 ", which is outside the folder you opened. Allow it? Orvik then remembers that folder "
                                 "and does not ask again for files in it.";
    return confirmations_.token(action, question, token ? std::optional(outcome) : std::nullopt);
}

// Takes the first folder that exists: the call's own, the one beside the project's product folder,
// the downloads folder, then the home. A folder deleted since it was opened is passed over.
fs::path AIWorkspace::baseFolder(const VideoEditProject* project, const std::optional<AICallContext>& context) const {
    if (auto callBase = base(context); callBase && isDirectory(*callBase)) return *callBase;
    if (project && project->documentURL())
        if (fs::path beside = productFolderBase(*project->documentURL(), projectsFolderNames()); isDirectory(beside)) return beside;
    const fs::path downloads = platform::Places::downloads();
    return isDirectory(downloads) ? downloads : platform::Places::home();
}

fs::path AIWorkspace::outputFolder(OutputKind kind, const VideoEditProject* project,
                                   const std::optional<AICallContext>& context) const {
    const fs::path base = baseFolder(project, context);
    // An existing "Tavlen" folder stays in use, even beside an "Orvik" one; otherwise the path is,
    // for example, /w/Orvik/Generated. Nothing is created here. The subfolder name is translated,
    // which is why projectsFolderNames has to know the other languages.
    return base / (isDirectory(base / "Tavlen") ? "Tavlen" : "Orvik") / localized(subfolder(kind));
}

}  // namespace tavlen
