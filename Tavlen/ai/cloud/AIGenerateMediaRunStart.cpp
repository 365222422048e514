// The generate tool's real run start, apart from the tool so that its tests link without the run.
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"

namespace tavlen {

AIGenerateMediaTool::RunStart AIGenerateMediaTool::generationRunStart(PellamGenerationServices& services) {
    return [&services](PellamGenerationRun::Inputs inputs, VideoEditProject& project, PellamReservation reservation,
                       const AICallContext& context) {
        const std::shared_ptr<PellamGenerationRun> run =
            PellamGenerationRun::make(services, std::move(inputs), project, reservation);
        return run->start(context);
    };
}

}  // namespace tavlen
