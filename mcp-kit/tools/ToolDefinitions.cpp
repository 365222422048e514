/*
 * Routes a tool name to the family builder that makes its listed definition and returns the result
 * as an optional. Families with several tools receive the name again and pick the tool themselves,
 * while single-purpose builders are called without it. A tool's route here must therefore agree
 * with the cases its family handles, or the builder throws.
 */
#include "mcp-kit/tools/ToolDefinitions.h"

#include "mcp-kit/tools/ToolBuilders.h"

namespace mcpkit::tools {

std::optional<MCPToolDefinition> definition(MCPToolName name) {
    using T = MCPToolName;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a newly added tool.
    switch (name) {
        case T::getStatus:
        case T::setView:
        case T::openFolder:
        case T::openProject:
        case T::newProject:
        case T::closeProject:
        case T::saveProject:
        case T::undo:
        case T::seek: return MCPProjectTools::definition(name);
        case T::recipes:
        case T::saveRecipe: return MCPRecipeTools::definition(name);
        case T::recordScreen: return MCPScreenTools::definition(name);
        case T::readDocument:
        case T::manageFiles: return MCPFileTools::definition(name);
        case T::compressVideos:
        case T::burnSubtitles:
        case T::convertSubtitles: return MCPFileTools::batchDefinition(name);
        case T::look: return MCPSenseTools::lookDefinition();
        case T::listen: return MCPSenseTools::listenDefinition();
        case T::generateMedia:
        case T::upscaleClip: return MCPGenerationTools::definition(name);
        // The builder returns a reference to one shared object; the optional receives its own
        // copy, so callers can change theirs freely.
        case T::inspectVideo: return MCPInspectTools::inspectVideoDefinition();
        case T::findAudio:
        case T::addVoiceover: return MCPAudioTools::definition(name);
        case T::getTimeline:
        case T::addClips:
        case T::editClip:
        case T::setKeyframes:
        case T::setTrack:
        case T::splitClip:
        case T::freezeFrame:
        case T::deleteItems:
        case T::duplicateItems:
        case T::setTransition:
        case T::setText:
        case T::setShape:
        case T::setFilter:
        case T::setCanvas: return MCPTimelineTools::definition(name);
        case T::generateSubtitles:
        case T::translateSubtitles:
        case T::getSubtitles:
        case T::editSubtitles:
        case T::exportVideo:
        case T::exportSubtitles:
        case T::getJob:
        case T::cancelJob: return MCPSubtitleExportTools::definition(name);
        case T::getSettings:
        case T::setSettings: return MCPSettingsTools::definition(name);
        case T::transcribe:
        case T::cutSpeech:
        case T::cutToBeat: return MCPSpeechTools::definition(name);
        case T::syncVoiceover: return MCPVoiceoverSyncTools::definition();
        // An empty result is the normal answer for the batch tools, so callers must check before
        // using the value.
        case T::editClips:
        case T::setTexts:
        case T::setShapes: return std::nullopt;
    }
    // Keeps a value matching no case from running off the end of the function, which would be
    // undefined behaviour.
    return std::nullopt;
}

}  // namespace mcpkit::tools
