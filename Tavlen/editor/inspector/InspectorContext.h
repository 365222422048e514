#pragma once
// What every section of the inspector reaches through the column: the project, its clock
// (the playhead), and the editor's export action.
#include "Tavlen/editor/toolbar/ClockPlayback.h"

#include <functional>

namespace tavlen {

class VideoEditProject;
class PlayerClock;

struct InspectorContext {
    VideoEditProject& project;
    PlayerClock& clock;
    std::function<void()> onExport;

    ClockPlayback playback() const { return ClockPlayback(clock, project); }
    PlayheadContext at() const { return playback().playheadContext(); }
};

}  // namespace tavlen
