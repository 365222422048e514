/*
 * Translates a service job status into a phase, and a phase into its fixed word.
 */
#include "Tavlen/cloud/progress/CloudJobPhase.h"

#include "Tavlen/cloud/jobs/PellamJobStatus.h"

namespace tavlen {

std::optional<CloudJobPhase> CloudJobPhase::of(const PellamJobStatus& status) {
    if (status.state == PellamJobStatus::State::running) return processing();
    if (status.state != PellamJobStatus::State::queued) return std::nullopt;
    // A place outside 0 to 1,000,000 is dropped but the job still counts as queued: -1 gives
    // queued without a position. The bound also keeps the cast to int in range.
    std::optional<int> position;
    if (status.queuePosition && *status.queuePosition >= 0 && *status.queuePosition <= 1'000'000)
        position = static_cast<int>(*status.queuePosition);
    return queued(position);
}

std::string_view CloudJobPhase::word(Case kind) {
    switch (kind) {
        case Case::uploading: return "uploading";
        case Case::queued: return "queued";
        case Case::downloading: return "downloading";
        case Case::preparing: return "preparing";
        case Case::processing: return "processing";
        case Case::finishing: return "finishing";
    }
    // Reached only by a value that is none of the enumerators.
    return "preparing";
}

}  // namespace tavlen
