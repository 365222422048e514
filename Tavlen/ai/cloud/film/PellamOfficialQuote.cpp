#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include <stdexcept>

namespace tavlen::PellamOfficialGenerateTool {

void quote(PellamOfficialServices&, const Plan&, const PellamJobRequest&, const mcpkit::JSONValue&,
           const mcpkit::JSONValue&, QPointer<VideoEditProject>, const AICallContext&, Answer) {
    throw std::logic_error("official quote: not built yet");
}

}  // namespace tavlen::PellamOfficialGenerateTool
