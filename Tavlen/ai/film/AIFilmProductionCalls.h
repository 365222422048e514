#pragma once
// The production halves of the get_timeline and save_project tool bodies: the report joined to
// the timeline summary, and a plan authored, installed as one undoable edit of the project's AI
// round and saved. Their expensive steps run on "Tavlen.MediaRead.analysis" against a capture
// of the project; a project that moved on meanwhile gets a refusal and nothing changes. Main
// thread only.
#include "Tavlen/ai/film/AIFilmProductionCapture.h"
#include "Tavlen/ai/router/AIToolRouter.h"

#include <functional>

namespace tavlen {

class AIRound;
class VideoEditProject;

namespace AIFilmProductionCalls {

// get_timeline: answers `summary` as it is for a project without a plan, else with the
// production report set as its "production" member once it is built.
void answerTimeline(VideoEditProject& project, const AIFilmProductionCapture::ReadAccess& access,
                    AIToolResult summary, AIToolRouter::Done done);

// save_project's arguments author the plan: they hold "production" (null included).
bool authorsProduction(const AIToolArguments& arguments);
// The refusal of an "expected_revision" without "production", or nothing.
void refuseRevisionWithoutProduction(const AIToolArguments& arguments);

// The ordinary save of the call, throwing its refusal.
using OrdinarySave = std::function<AIToolResult()>;
// save_project with "production": checks the revision, validates the plan off the main thread,
// installs a changed plan in `round`, saves with `save` and answers with the plan's revision.
void saveWithProduction(const AIToolArguments& arguments, VideoEditProject& project,
                        const AIFilmProductionCapture::ReadAccess& access, AIRound* round, OrdinarySave save,
                        AIToolRouter::Done done);

inline constexpr const char* timelineChangedText =
    "The timeline changed while reading production evidence; read it again.";
inline constexpr const char* projectChangedText =
    "The project changed while validating production; nothing was authored. Read get_timeline again.";
inline constexpr const char* missingRevisionText =
    "production needs expected_revision from get_timeline (0 for an absent plan).";
inline constexpr const char* revisionWithoutProductionText =
    "expected_revision requires production. Omit expected_revision for an ordinary save.";

}  // namespace AIFilmProductionCalls

}  // namespace tavlen
