#pragma once
// The application's live preview of a project: the composition engine and the preview audio
// around the project's clock, with the audio's meter slots handed to the project's meters.
// The shell puts it into the projects' services; tests choose a silent output.
#include "Tavlen/editor/controller/ProjectServices.h"
#include "platform/audio/TimelineAudioEngine.h"

namespace tavlen {

class AudioMeterEngine;
class BlackBaseVideoFactory;

struct LivePreviewOptions {
    platform::audio::TimelineAudioEngine::Options audio;  // the default device output
    bool withSound = true;
    BlackBaseVideoFactory* baseVideos = nullptr;  // null: the shared one
};

ProjectPreviewMaker livePreview(LivePreviewOptions options = {});

// The meter slots of a running engine, by meter key: the master mix and each track's row.
void handMeterSlots(platform::audio::TimelineAudioEngine& engine, AudioMeterEngine& meters);

}  // namespace tavlen
