#pragma once
// The project commands' view of a preview clock: its time, peek and seek, with the project's
// render size.
#include "Tavlen/editor/controller/EditCommandServices.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"

namespace tavlen {

class ClockPlayback final : public EditPlayback {
public:
    ClockPlayback(PlayerClock& clock, const VideoEditProject& project) : clock_(clock), project_(project) {}
    double time() const override { return clock_.time(); }
    std::optional<double> peekTime() const override { return clock_.peekTime(); }
    void seek(double t) override { clock_.seek(t); }
    PixelSize renderSize() const override { return project_.renderSize(); }

private:
    PlayerClock& clock_;
    const VideoEditProject& project_;
};

}  // namespace tavlen
