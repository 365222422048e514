// The last look before a paid POST: the project still open, the account, key and project still
// those quoted, the production plan and the original reference files still what the quote was
// made for, the quote not expired and the run not stopped. The only wait is the scope
// confirmation, after which the project is looked for again.
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"

#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRecheck.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "model/timeline/AIToolFailure.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tavlen {

namespace {

namespace Tool = PellamOfficialGenerateTool;

// Compared by identity: a project closed and another opened at the same address is not it.
bool operationProjectIsOpen(PellamOfficialServices& services, const QPointer<VideoEditProject>& project) {
    return services.projects && services.projects->isOpen(project.data());
}

// A tool error's text; a film-record error's "field: message"; otherwise the description.
std::string operationFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PellamJobError& error) {
        return error.message();
    } catch (const PellamFilmError& error) {
        return error.description();
    } catch (const AIToolFailure& error) {
        return error.what();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown error";
    }
}

// Steps 4 to 10, after the scope confirmation: all on the main thread, without a wait.
void operationCheckEvidence(const PellamOfficialOperation& operation, PellamOfficialServices& services,
                            const std::vector<PellamReference>& references, VideoEditProject& project,
                            const std::optional<AICallContext>& context) {
    if (!services.workspace || !services.access) throw Tool::productionChanged();
    // The production proof the quote and the submission repeat, against what this operation
    // fixed: its references, its catalogue, its request and its production evidence.
    Tool::Plan fixed;
    fixed.references.files = references;
    fixed.catalog = operation.catalog;
    const AIFilmProductionCapture::ReadAccess access{*services.workspace, *services.access, context};
    Tool::proveProductionAgain(fixed, operation.request, project, access, operation.authority);
    if (Tool::sourcesJSON(references) != operation.sources)
        throw PellamJobError::notSubmitted(PellamOfficialOperation::sourcesChangedText);
    if (!(operation.expiresAt > services.present()))
        throw PellamJobError::notSubmitted(PellamOfficialOperation::expiredText);
}

}  // namespace

void PellamOfficialOperation::verifyBeforePost(PellamOfficialServices& services,
                                               const std::vector<PellamReference>& references,
                                               QPointer<VideoEditProject> project,
                                               const std::optional<AICallContext>& context,
                                               std::function<bool()> cancelled,
                                               std::function<void(std::optional<PellamJobError>)> done) const {
    // Answered once, whichever step ends the check (the confirmation may answer late or never
    // reach its own end).
    auto reply = std::make_shared<std::function<void(std::optional<PellamJobError>)>>(std::move(done));
    auto answer = [reply](std::optional<PellamJobError> outcome) {
        if (!*reply) return;
        auto once = std::exchange(*reply, nullptr);
        once(std::move(outcome));
    };
    auto isCancelled = [cancelled] { return cancelled && cancelled(); };

    if (isCancelled()) return answer(PellamJobError::notSubmitted(cancelledText));
    if (!operationProjectIsOpen(services, project)) return answer(PellamJobError::notSubmitted(closedBeforeText));

    // The confirmation outlives this call: what the later steps read is kept by value.
    auto kept = std::make_shared<const std::pair<PellamOfficialOperation, std::vector<PellamReference>>>(*this, references);
    auto afterScope = [&services, kept, project, context, isCancelled, answer](std::exception_ptr refused) {
        // A stop during the wait wins over whatever the confirmation found.
        if (isCancelled()) return answer(PellamJobError::notSubmitted(cancelledText));
        // A project closed during the confirmation is why the confirmation found no scope: the
        // closing is what the AI is told. Likewise a project without a file location is told as
        // the production check tells it.
        if (!operationProjectIsOpen(services, project))
            return answer(PellamJobError::notSubmitted(closedDuringText));
        if (refused) {
            if (!project->documentURL())
                return answer(PellamJobError::notSubmitted(Tool::productionChanged().description()));
            return answer(PellamJobError::notSubmitted(operationFailureText(refused)));
        }
        try {
            operationCheckEvidence(kept->first, services, kept->second, *project, context);
        } catch (...) {
            return answer(PellamJobError::notSubmitted(operationFailureText(std::current_exception())));
        }
        if (isCancelled()) return answer(PellamJobError::notSubmitted(cancelledText));
        answer(std::nullopt);
    };
    try {
        Tool::confirmScope(services, scope, project, key, afterScope);
    } catch (...) {
        if (isCancelled()) return answer(PellamJobError::notSubmitted(cancelledText));
        answer(PellamJobError::notSubmitted(operationFailureText(std::current_exception())));
    }
}

}  // namespace tavlen
