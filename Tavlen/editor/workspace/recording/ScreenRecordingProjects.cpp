/*
 * Forwards the recorder's questions about open projects to the registry, and by default lets a
 * project answer for itself whether it may close.
 */
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjects.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

namespace tavlen {

bool ScreenRecordingProjects::confirmClose(VideoEditProject& project) { return project.confirmClose(); }

VideoEditProject* OpenProjectsForRecording::primary() { return &projects_.primary(); }

std::vector<VideoEditProject*> OpenProjectsForRecording::allProjects() { return projects_.allProjects(); }

}  // namespace tavlen
