// TEMPORARY: the five endings of the generation run, reduced to what the main road's tests need,
// until PellamGenerationRunEndings.cpp lands. Delete this file then. The definitions are weak,
// so the real ones take their place wherever both are linked.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "model/timeline/AIToolFailure.h"

namespace tavlen {

using mcpkit::JSONValue;

// Gives the held credits back before the job ends as cancelled. Emptying the hold after its
// release means a second call finds nothing to release.
__attribute__((weak)) void PellamGenerationRun::endBeforeStart() {
    if (record().held) {
        record().held->release();
        record().held.reset();
    }
    finish(AIJobs::Status::cancelled, stoppedBeforeStartText, std::nullopt);
    leaveActivity();
}

// Passes the error through failureMessage, with "failed" as its second argument, and leaves any
// credit hold in the record untouched.
__attribute__((weak)) void PellamGenerationRun::endAfterError(std::exception_ptr error) {
    finish(AIJobs::Status::failed, failureMessage(error, "failed"), std::nullopt);
    leaveActivity();
}

__attribute__((weak)) void PellamGenerationRun::finish(AIJobs::Status state, const std::string& message,
                                                       const std::optional<JSONValue>& details) {
    // The record does not keep the job alive: if it is already gone, nothing is reported, and the
    // callers still go on to leaveActivity.
    if (auto job = record().job.lock()) job->end(state, message, details);
}

__attribute__((weak)) void PellamGenerationRun::succeed(const std::filesystem::path& file, const PellamJobResult&,
                                                        std::optional<double> charged,
                                                        const std::optional<std::filesystem::path>& captionFile,
                                                        const std::optional<std::string>& captionIssue) {
    JSONValue::Object detail;
    detail["file"] = file.string();
    // Optional facts are left out when absent, so a reader must test for the key rather than for
    // null.
    if (charged) detail["credits_charged"] = *charged;
    if (captionFile) detail["caption_file"] = captionFile->string();
    if (captionIssue) detail["caption_issue"] = *captionIssue;
    // Paths are compared as written, not on disk: a saved clip.mov beside a final clip.mp4 adds
    // the key, the same path twice does not.
    if (record().savedOriginal && *record().savedOriginal != file)
        detail["original_file"] = record().savedOriginal->string();
    // Only the last path component is shown, so out/shot-2.mp4 reads "Made shot-2.mp4."; the full
    // path stays in the details.
    finish(AIJobs::Status::done, "Made " + file.filename().string() + ".", JSONValue(std::move(detail)));
    leaveActivity();
}

__attribute__((weak)) void PellamGenerationRun::leaveActivity() {
    PellamGenerationActivity& activity =
        services().activity ? *services().activity : PellamGenerationActivity::shared();
    activity.ended(record().status.get());
}

}  // namespace tavlen
