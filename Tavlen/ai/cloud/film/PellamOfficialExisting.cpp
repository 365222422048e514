#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include <stdexcept>

namespace tavlen::PellamOfficialGenerateTool {

void existingReceipt(PellamOfficialServices&, const std::string&, const std::string&, const Scope&,
                     const std::string&, QPointer<VideoEditProject>, const AICallContext&,
                     std::function<void(ExistingOutcome)>) {
    throw std::logic_error("official receipt lookup: not built yet");
}

}  // namespace tavlen::PellamOfficialGenerateTool
