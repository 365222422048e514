// The run's making and its end of life: the recovery file's place, the status row, the services.
#include "Tavlen/ai/cloud/voice/PellamVoiceCloudBatches.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/tasks/CloudTaskMediaKind.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/read/MainThread.h"
#include "model/project/Localized.h"
#include "platform/system/Uuid.h"

#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

// Standardized with its links resolved as far as they exist: the file is the run's identity,
// the same through any link to it.
fs::path voiceRunResolvedPath(const fs::path& file) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(file, error);
    if (error) resolved = file.lexically_normal();
    return resolved;
}

}  // namespace

PellamVoiceoverRun::PellamVoiceoverRun(PellamVoiceoverEnvironment& environment, AIVoiceoverInput input,
                                       VideoEditProject& project, std::string projectID,
                                       std::unique_ptr<PellamVoiceRecovery> recovery, bool generateMissing,
                                       std::optional<PellamVoiceServices> services)
    : environment_(environment),
      input_(std::move(input)),
      project_(&project),
      projectID_(std::move(projectID)),
      services_(services ? std::move(*services) : PellamVoiceServices::standard()),
      generateMissing_(generateMissing),
      recovery_(std::move(recovery)) {
    if (recovery_) {
        recoveryFile_ = voiceRunResolvedPath(recovery_->file);
        recovery_->file = recoveryFile_;
    } else {
        recoveryFile_ = voiceRunResolvedPath(input_.folder / ("Voiceover-" + platform::Uuid::random().toString() + ".recovery") /
                                             PellamVoiceCheckpoint::fileName);
    }
    const std::string modelTitle = recovery_ ? recovery_->value.plan.model.title : std::string("Pellam");
    status_ = std::make_shared<PellamMediaStatus>(localized("Voiceover"), localized("Voiceover"), input_.clone.has_value(),
                                                  CloudTaskOwner::of(project, projectID_), CloudTaskMediaKind::audio,
                                                  modelTitle);
    if (recovery_) {
        saved_ = recovery_->value;
        recovery_->onSaved = [this](const PellamVoiceCheckpoint& saved) { showSaved(saved); };
    }
}

std::shared_ptr<PellamVoiceoverRun> PellamVoiceoverRun::make(PellamVoiceoverEnvironment& environment,
                                                             AIVoiceoverInput input, VideoEditProject& project,
                                                             std::string projectID,
                                                             std::unique_ptr<PellamVoiceRecovery> recovery,
                                                             bool generateMissing,
                                                             std::optional<PellamVoiceServices> services) {
    return std::shared_ptr<PellamVoiceoverRun>(new PellamVoiceoverRun(environment, std::move(input), project,
                                                                      std::move(projectID), std::move(recovery),
                                                                      generateMissing, std::move(services)));
}

PellamVoiceoverRun::~PellamVoiceoverRun() {
    // The worker uses this run until it returns; its main-thread steps give up on the stop. The
    // quit first, so that the batches' runner does not read the stop as the owner cancelling:
    // a batch at the service runs on.
    worker_.request_stop();
    cancel_.request_stop();
    if (worker_.joinable()) worker_.join();
    // The worker could not reach the main thread to give back the batches never sent; here on
    // it, it can. Those at the service stay pending for the next launch.
    if (cloud_ && MainThread::isCurrent()) cloud_->releaseUnsent();
}

}  // namespace tavlen
