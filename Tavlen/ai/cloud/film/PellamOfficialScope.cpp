// The scope of official film work: one open, saved project, the verified account and the API
// key, confirmed again after every wait.
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialProjectPath.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "mcp-kit/MCPBridge.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

// Gives nothing for a project without a document path, which callers treat as unsaved.
std::optional<std::string> savedProjectPath(const VideoEditProject& project) {
    const std::optional<std::filesystem::path>& document = project.documentURL();
    if (!document || document->empty()) return std::nullopt;
    std::error_code error;
    // The error_code overload reports failure instead of throwing; the path as stored then stands
    // in for the absolute one.
    std::filesystem::path absolute = std::filesystem::absolute(*document, error);
    if (error) absolute = *document;
    return mcpkit::MCPBridge::standardizedPath(absolute.string());
}

// Builds the scope from the present state, so comparing a fresh one with an earlier one shows what
// changed. A closed project, an unsaved one and a missing account all throw the same refusal.
Scope scope(const PellamOfficialServices& services, const VideoEditProject& project, const std::string& key) {
    if (!services.projects || !services.projects->isOpen(&project)) throw AIToolError::refusal(scopeRequiredText);
    const std::optional<std::string> path = savedProjectPath(project);
    if (!path) throw AIToolError::refusal(scopeRequiredText);
    const std::optional<std::string> account = services.account ? services.account->accountID() : std::nullopt;
    if (!account || account->empty()) throw AIToolError::refusal(scopeRequiredText);
    Scope made;
    made.accountID = *account;
    // The scope carries a digest, not the key itself.
    made.keyDigest = PellamOfficialPrepared::digest(mcpkit::JSONValue(key));
    made.projectPath = *path;
    made.projectGeneration = static_cast<std::int64_t>(project.documentGeneration());
    return made;
}

// Calls `done` with null when the scope still holds, otherwise with the refusal; without an
// account that happens before this function returns.
void confirmScope(PellamOfficialServices& services, const Scope& expected, QPointer<VideoEditProject> project,
                  const std::string& key, std::function<void(std::exception_ptr)> done) {
    // Without an account there is no key to read again: the call says so and goes no further.
    if (!services.account) {
        done(std::make_exception_ptr(AIToolError::refusal(AIGenerateMediaTool::noKeyText)));
        return;
    }
    // The callback keeps only a pointer, so the services must outlive the key read.
    PellamOfficialServices* kept = &services;
    services.account->readKey(
        true, [kept, expected, project, key, done = std::move(done)](std::variant<std::string, PellamAccount::Failure> read) {
            std::exception_ptr refusal;
            try {
                if (const auto* failure = std::get_if<PellamAccount::Failure>(&read))
                    throw AIToolError::refusal(failure->message);
                // The scope below is rebuilt from the caller's key, so its digest would match even
                // after the stored key was replaced; only this comparison notices that.
                if (std::get<std::string>(read) != key) throw AIToolError::refusal(scopeChangedText);
                // The QPointer turns null once the project is destroyed, so this must precede the
                // dereference.
                if (!project) throw AIToolError::refusal(scopeRequiredText);
                if (!(scope(*kept, *project, key) == expected)) throw AIToolError::refusal(scopeChangedText);
            } catch (...) {
                refusal = std::current_exception();
            }
            // Outside the try, so an exception thrown by `done` is not caught here as a refusal.
            done(refusal);
        });
}

}  // namespace tavlen::PellamOfficialGenerateTool
