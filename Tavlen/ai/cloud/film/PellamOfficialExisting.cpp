// The answer for a submission whose idempotency key already has a receipt: the receipt is read
// off the main thread and answers without any new quote, upload, reservation or paid request.
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include "Tavlen/ai/cloud/film/PellamOfficialRecoveryRun.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptAnswers.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"

#include <filesystem>
#include <memory>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

// Reports through `done` in one of three ways: an exception, an empty optional when no receipt is
// stored, which lets the caller go on with a new submission, or the answer of the earlier
// operation.
void existingReceipt(PellamOfficialServices& services, const std::string& idempotencyKey,
                     const std::string& argumentsDigest, const Scope& scope, const std::string& apiKey,
                     QPointer<VideoEditProject> project, const AICallContext& context,
                     std::function<void(ExistingOutcome)> done) {
    std::filesystem::path file;
    try {
        // A failure here calls `done` before this function returns; the other outcomes arrive
        // later on the main thread.
        file = PellamOfficialReceiptStore::fileURL(scope.accountID, idempotencyKey);
    } catch (...) {
        return done(std::current_exception());
    }
    // Holds copies because the caller's references may be gone when the read ends. Only `services`
    // stays a reference and must outlive the read.
    auto finished = [&services, idempotencyKey, argumentsDigest, scope, apiKey, project, context, file,
                     done = std::move(done)](std::optional<PellamOfficialReceipt> stored,
                                             std::exception_ptr error) mutable {
        if (error) return done(error);
        if (!stored) return done(std::optional<AIToolResult>());
        PellamOfficialReceiptAnswer answer;
        try {
            answer = PellamOfficialReceiptAnswer::of(*stored, idempotencyKey, argumentsDigest, scope.accountID,
                                                     scope.projectPath);
        } catch (const AIToolFailure& refusal) {
            return done(std::make_exception_ptr(AIToolError(refusal.message())));
        } catch (...) {
            return done(std::current_exception());
        }
        auto holder = std::make_shared<PellamOfficialRecovery>(file, *stored);
        // Rejected and unknown are answered from the receipt's payload alone; only recover goes on
        // to start a run.
        switch (answer.kind) {
        case PellamOfficialReceiptAnswer::Kind::rejected:
            return done(std::optional<AIToolResult>(AIToolResult::ok(std::move(answer.payload))));
        case PellamOfficialReceiptAnswer::Kind::unknown:
            return done(std::optional<AIToolResult>(AIToolResult::ok(std::move(answer.payload))));
        case PellamOfficialReceiptAnswer::Kind::recover:
            break;
        }
        // Tested after the read because the project can close meanwhile, which turns the QPointer
        // null. The two answers above need neither project nor jobs.
        if (!project || !services.jobs) return done(std::make_exception_ptr(AIToolError(scopeChangedText)));
        try {
            auto run = PellamOfficialRecoveryRun::make(services, holder, apiKey, *project);
            done(std::optional<AIToolResult>(run->start(context)));
        } catch (...) {
            done(std::current_exception());
        }
    };
    // An exception from the load is carried over as an exception_ptr, so that it reaches `done` on
    // the main thread and does not escape on the reading thread.
    MediaRead::analysis().add([file, finished = std::move(finished)]() mutable {
        std::optional<PellamOfficialReceipt> stored;
        std::exception_ptr error;
        try {
            stored = PellamOfficialReceiptStore::load(file);
        } catch (...) {
            error = std::current_exception();
        }
        // The project and the services are touched only inside `finished`, so it has to run on the
        // main thread.
        MainThread::post([stored = std::move(stored), error, finished = std::move(finished)]() mutable {
            finished(std::move(stored), error);
        });
    });
}

}  // namespace tavlen::PellamOfficialGenerateTool
