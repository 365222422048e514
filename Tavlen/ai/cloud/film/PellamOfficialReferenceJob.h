#pragma once
// The parts of the reference preparation job that its cloud task and get_job read while it
// runs: the job's live members and the upload's progress as the task shows it.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "mcp-kit/JSONValue.h"

#include <memory>

namespace tavlen {

class PellamMediaStatus;

namespace PellamOfficialGenerateTool {

// Main thread: the progress members of the cloud task at the present time ("phase",
// "phase_seconds", "transfer_percent", ...); none while it has no progress.
mcpkit::JSONValue::Object referenceJobDetail(const PellamMediaStatus& status);

// Any thread (the transfer's): moves the cloud task to uploading with the fraction as shown
// (PellamGenerationRun::shownFraction), later, on the main thread through `post`. A task that is
// gone by then is left alone.
void reportUploadProgress(const std::weak_ptr<PellamMediaStatus>& status, double fraction,
                          const PellamGenerationServices::Poster& post);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
