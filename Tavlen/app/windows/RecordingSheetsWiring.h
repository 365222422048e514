#pragma once
// The recorder's sheets sit in the editor area; the shell gives every editor its own, over the
// shared recorder, with the application's theme, interface language and registry of projects.
#include "Tavlen/editor/recording/ScreenRecordingSheets.h"

namespace tavlen {

class ScreenRecordingCoordinator;
class VideoEditView;

ScreenRecordingSheets* attachRecordingSheets(VideoEditView& editor, ScreenRecordingCoordinator& recorder,
                                             ScreenRecordingSheets::SetupMaker makeSetup);

}  // namespace tavlen
