#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include <stdexcept>

namespace tavlen::PellamOfficialGenerateTool {

void submit(PellamOfficialServices&, const Plan&, const PellamJobRequest&, const mcpkit::JSONValue&,
            const mcpkit::JSONValue&, const AIToolArguments&, const std::string&, QPointer<VideoEditProject>,
            const AICallContext&, Answer) {
    throw std::logic_error("official submission: not built yet");
}

}  // namespace tavlen::PellamOfficialGenerateTool
