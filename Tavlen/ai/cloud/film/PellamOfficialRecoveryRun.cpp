#include "Tavlen/ai/cloud/film/PellamOfficialRecoveryRun.h"

#include "Tavlen/cloud/film/PellamOfficialRecovery.h"

#include <stdexcept>

namespace tavlen {

struct PellamOfficialRecoveryRun::State {};

PellamOfficialRecoveryRun::PellamOfficialRecoveryRun(PellamOfficialServices&, std::shared_ptr<PellamOfficialRecovery>,
                                                     std::string, VideoEditProject&) {}

PellamOfficialRecoveryRun::~PellamOfficialRecoveryRun() = default;

std::shared_ptr<PellamOfficialRecoveryRun> PellamOfficialRecoveryRun::make(PellamOfficialServices&,
                                                                           std::shared_ptr<PellamOfficialRecovery>,
                                                                           std::string, VideoEditProject&) {
    throw std::logic_error("official recovery run: not built yet");
}

AIToolResult PellamOfficialRecoveryRun::start(const std::optional<AICallContext>&) {
    throw std::logic_error("official recovery run: not built yet");
}

}  // namespace tavlen
