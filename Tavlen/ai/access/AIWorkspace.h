#pragma once
// The folders AI sessions work in: relative paths in tool arguments mean paths inside the folder
// the call works in, files there may be read without asking, and what the AI makes goes into a
// product folder beside it. Files elsewhere are read only once the user agreed through a
// one-time token, which is then remembered as a read grant. Main thread only.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIReadGrants;
class OpenProjects;
class VideoEditProject;
struct AIToolArguments;

class AIWorkspace {
public:
    enum class OutputKind { exports, projects, voiceovers, soundEffects, generated, screenRecordings };
    // The English subfolder name of a kind (shown translated).
    static std::string_view subfolder(OutputKind kind);

    // `textInEveryLanguage` gives an interface text in each interface language, so that a project
    // saved in the "Projects" folder of any of them is recognised.
    AIWorkspace(AIReadGrants& grants, AIAccessStore& access, AIConfirmations& confirmations,
                std::function<std::vector<std::string>(std::string_view english)> textInEveryLanguage = {});

    // Every folder AI sessions opened in this run, oldest first.
    const std::vector<std::filesystem::path>& folders() const { return folders_; }
    // The opened folders a call may read and organise in: all of them, whichever session opened
    // each.
    std::vector<std::filesystem::path> folders(const std::optional<AICallContext>& context) const;
    void open(const std::filesystem::path& folder, const std::optional<AICallContext>& context);
    std::optional<std::filesystem::path> openedFolder(const AICallContext& context) const;
    // The permission mode this workspace answers with.
    const AIAccessStore& access() const { return access_; }
    // The project a session takes up keeps the folder that session works in.
    void adoptSessionFolder(const std::string& projectID, const std::string& session);
    // A project that closed takes its folder along (its id is never issued again).
    void forgetProject(const std::string& projectID) { projectFolders_.erase(projectID); }

    std::filesystem::path fileURL(const std::string& path, const std::optional<AICallContext>& context) const;
    std::string displayPath(const std::filesystem::path& file, const std::optional<AICallContext>& context) const;
    // Without a context only the folders every session shares count.
    bool isReadableWithoutAsking(const std::filesystem::path& file, const VideoEditProject* project,
                                 const std::optional<AICallContext>& context = {}) const;
    // Whether requireReadAccess would ask before this file is read. Until it has been asked and
    // answered, nothing is told of such a file, not even whether it exists.
    bool asksBeforeReading(const std::filesystem::path& file, const AIToolArguments& arguments,
                           const VideoEditProject* project, const std::optional<AICallContext>& context = {}) const;
    // Nothing when the tool may read the files, else the question to answer with.
    std::optional<AIToolResult> requireReadAccess(const std::vector<std::filesystem::path>& files, const std::string& verb,
                                                  const AIToolArguments& arguments, const VideoEditProject* project,
                                                  const std::optional<AICallContext>& context = {});
    // Ends what a call's accepted token agreed to: a read agreement was remembered as a grant
    // when the token was accepted; a write agreement is remembered only once the call ended
    // well. The router tells how every call ended.
    void settleGrants(const AIToolArguments& arguments, bool succeeded);
    // The folder whose files a project's calls read without asking: the folder beside the
    // project's product folder (productFolderBase), or, where that is too broad to grant (the
    // home of ~/Orvik/Projects), the product folder itself; nothing when both are too broad.
    std::optional<std::filesystem::path> projectFolder(const VideoEditProject* project) const;
    static std::optional<std::filesystem::path> projectFolderOf(const std::filesystem::path& document,
                                                                const std::set<std::string>& subfolders,
                                                                const std::filesystem::path& home);
    // The place a tool is about to write. A relative path means one inside the call's folder;
    // with no folder opened it is refused, as are names with control characters, names over the
    // file system's 255 bytes and places for devices. `refusal` starts each error ("Not saved").
    std::filesystem::path writeURL(const std::string& key, const std::string& path,
                                   const std::optional<AICallContext>& context, const std::string& refusal) const;
    static void refuseUnwritable(const std::filesystem::path& file, const std::string& refusal);
    // The system folder (/proc, /sys, /dev, /run, /etc, /boot) a standardized path lies in, with
    // what the system keeps there; drives mounted under /run/media are the user's.
    struct SystemFolder {
        std::string folder;
        std::string holds;
    };
    static std::optional<SystemFolder> systemFolderHolding(const std::string& path);
    // Nothing when the file may be written (inside an opened folder, the project's folder, the
    // workspace's own product folder or a read grant), else the question to answer with, asked
    // and remembered as a read is; the token is bound to the file's path.
    // The folders the AI opened or owns, where a call writes without asking: the opened folders
    // the call may use, the project's folder and the workspace's own product folder, none of them
    // too broad. A recovery record's voice-over folder must lie in one of them.
    std::vector<std::filesystem::path> ownedFolders(const VideoEditProject* project,
                                                    const std::optional<AICallContext>& context) const;
    std::optional<AIToolResult> requireWriteAccess(const std::filesystem::path& file, const AIToolArguments& arguments,
                                                   const VideoEditProject* project,
                                                   const std::optional<AICallContext>& context);
    std::filesystem::path baseFolder(const VideoEditProject* project, const std::optional<AICallContext>& context) const;
    std::filesystem::path outputFolder(OutputKind kind, const VideoEditProject* project,
                                       const std::optional<AICallContext>& context) const;

    // "Projects" in each interface language, looked up on first use.
    const std::set<std::string>& projectsFolderNames() const;
    // The names of the product folder, "Orvik" and "Tavlen", compared as exact strings.
    static const std::set<std::string>& productFolderNames();
    // The folder a project's output goes beside: above the product folder when the document
    // lies in its projects subfolder (any of `subfolders`), else the document's own folder.
    static std::filesystem::path productFolderBase(const std::filesystem::path& document,
                                                   const std::set<std::string>& subfolders);

private:
    std::optional<std::filesystem::path> base(const std::optional<AICallContext>& context) const;
    void agreed(const std::string& token, const std::vector<std::filesystem::path>& files);
    // Whether the call that brought these arguments already had the file agreed to: a tool that
    // reads and then writes beside what it read asks once.
    bool agreedInThisCall(const std::filesystem::path& file, const AIToolArguments& arguments) const;

    AIReadGrants& grants_;
    AIAccessStore& access_;
    AIConfirmations& confirmations_;
    std::vector<std::filesystem::path> folders_;
    std::map<std::string, std::filesystem::path> sessionFolders_;
    std::map<std::string, std::filesystem::path> projectFolders_;
    // The files of each accepted token while its call runs (a file directly in a folder too
    // broad to grant is granted alone). A token is used once, so it stands for its call.
    std::map<std::string, std::vector<std::filesystem::path>> pending_;
    std::function<std::vector<std::string>(std::string_view)> textInEveryLanguage_;
    mutable std::optional<std::set<std::string>> projectsFolderNames_;
};

// "~" expanded, an absolute path kept, a relative one taken in the base (else the current
// folder); "." and ".." resolved.
std::filesystem::path resolvedFileURL(const std::string& path, const std::optional<std::filesystem::path>& base = {});
// The path inside the base without the base and its "/", else the full standardized path.
std::string relativeDisplayPath(const std::filesystem::path& file, const std::optional<std::filesystem::path>& base);

}  // namespace tavlen
