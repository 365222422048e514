// TEST STUB, to be deleted once the run's own PellamGenerationRun.cpp is in the build: the few
// non-ending members the endings' tests link against (creation, the cancel flag, the project),
// doing only what those tests read. No worker, no job registration, no service.
#if __has_include("Tavlen/ai/cloud/PellamGenerationRun.cpp")
// The real run is in the tree: this stub must go.
#else
#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

namespace tavlen {

PellamGenerationRun::PellamGenerationRun(PellamGenerationServices& services, Inputs inputs)
    : services_(services), inputs_(std::move(inputs)) {}

PellamGenerationRun::~PellamGenerationRun() = default;

std::shared_ptr<PellamGenerationRun> PellamGenerationRun::make(PellamGenerationServices& services, Inputs inputs,
                                                               const VideoEditProject& project,
                                                               PellamReservation reservation) {
    std::shared_ptr<PellamGenerationRun> run(new PellamGenerationRun(services, std::move(inputs)));
    Record& record = run->record_;
    const Inputs& in = run->inputs_;
    record.id = platform::Uuid::random();
    record.modelTitle = in.model.title;
    record.modelID = in.model.id;
    record.credits = in.quote.credits;
    record.typicalSeconds = in.quote.typicalSeconds.value_or(60);
    const CloudTaskMediaKind media = PellamGenerationKinds::isVideo(in.generation.kind)   ? CloudTaskMediaKind::video
                                     : PellamGenerationKinds::isAudio(in.generation.kind) ? CloudTaskMediaKind::audio
                                                                                          : CloudTaskMediaKind::image;
    record.status = std::make_shared<PellamMediaStatus>("Media", in.stem, !in.references.files.empty(),
                                                        CloudTaskOwner::of(project, in.projectID), media,
                                                        record.modelTitle);
    record.status->setCredits(record.credits);
    if (services.spend) record.held = PellamHeldCredits(reservation, *services.spend);
    return run;
}

void PellamGenerationRun::cancel() { cancel_.request_stop(); }

bool PellamGenerationRun::isCancelled() const { return cancel_.stop_requested(); }

VideoEditProject* PellamGenerationRun::project() const {
    return services_.projects ? services_.projects->project(inputs_.projectID) : nullptr;
}

}  // namespace tavlen
#endif
