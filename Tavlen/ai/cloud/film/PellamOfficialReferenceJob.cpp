#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include <stdexcept>

namespace tavlen::PellamOfficialGenerateTool {

AIToolResult startReferenceJob(PellamOfficialServices&, const Plan&, const Scope&, const std::string&,
                               const std::string&, VideoEditProject&, const AICallContext&) {
    throw std::logic_error("official reference job: not built yet");
}

}  // namespace tavlen::PellamOfficialGenerateTool
