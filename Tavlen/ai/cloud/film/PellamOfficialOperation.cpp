#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"

#include <stdexcept>

namespace tavlen {

void PellamOfficialOperation::verifyBeforePost(PellamOfficialServices&, const std::vector<PellamReference>&,
                                               QPointer<VideoEditProject>, std::function<bool()>,
                                               std::function<void(std::optional<PellamJobError>)>) const {
    throw std::logic_error("official check before the POST: not built yet");
}

}  // namespace tavlen
