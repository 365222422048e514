#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include <stdexcept>

namespace tavlen::PellamOfficialGenerateTool {

void makePlan(PellamOfficialServices&, const AIToolArguments&, PellamGenerationKind, const PellamReferencePicks&,
              const Scope&, const std::string&, const std::string&, QPointer<VideoEditProject>,
              const AICallContext&, std::function<void(PlanOutcome)>) {
    throw std::logic_error("official plan: not built yet");
}

}  // namespace tavlen::PellamOfficialGenerateTool
