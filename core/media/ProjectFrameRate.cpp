/*
 * Builds a frame rate from a bare integer, giving nullopt for any number without a rate, and
 * writes its display text.
 */
#include "core/media/ProjectFrameRate.h"

namespace tavlen {

std::optional<ProjectFrameRate> ProjectFrameRate::fromRaw(int raw) {
    switch (raw) {
        case 24: return ProjectFrameRate(fps24);
        case 30: return ProjectFrameRate(fps30);
        case 60: return ProjectFrameRate(fps60);
        default: return std::nullopt;
    }
}

std::string ProjectFrameRate::title() const { return std::to_string(rawValue()) + " fps"; }

}  // namespace tavlen
