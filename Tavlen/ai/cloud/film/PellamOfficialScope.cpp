#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include <stdexcept>

namespace tavlen::PellamOfficialGenerateTool {

Scope scope(const PellamOfficialServices&, const VideoEditProject&, const std::string&) {
    throw std::logic_error("official scope: not built yet");
}

void confirmScope(PellamOfficialServices&, const Scope&, QPointer<VideoEditProject>, const std::string&,
                  std::function<void(std::exception_ptr)>) {
    throw std::logic_error("official scope confirmation: not built yet");
}

}  // namespace tavlen::PellamOfficialGenerateTool
