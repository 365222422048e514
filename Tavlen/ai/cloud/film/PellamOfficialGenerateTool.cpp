#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include <stdexcept>

namespace tavlen::PellamOfficialGenerateTool {

bool isOfficialRequest(const mcpkit::JSONValue&) { return false; }

void run(PellamOfficialServices&, const AIToolArguments&, VideoEditProject&, const AICallContext&,
         AIToolRouter::Done) {
    throw std::logic_error("official run: not built yet");
}

}  // namespace tavlen::PellamOfficialGenerateTool
