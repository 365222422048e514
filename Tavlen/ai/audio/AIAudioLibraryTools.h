#pragma once
// What the AI sees of the music and sound-effect library: find_audio's search, and a library id
// turned into a clip for add_clips. This build carries no library manifests, so both libraries
// load with nothing in them: a search matches nothing and no id is found, each answered in the
// library's own words. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"

#include <string>

namespace tavlen {

class AIAudioLibraryTools {
public:
    static constexpr int defaultResults = 10;
    static constexpr int mostResults = 50;
    static constexpr const char* addNote =
        "Add one with add_clips {\"library_id\": id}; a sound effect also takes hit_at (its hit is the second its "
        "loudest moment is at). CC-BY music must be credited: tell the user to put the credit line in the video's "
        "description.";

    struct Search {
        std::string query;
        std::string kind;  // "any", "music" or "sound_effect"
        int mostResults = defaultResults;
    };

    void install(AIToolRouter& router);
    // find_audio's arguments; refusals are the argument readers'.
    static Search search(const AIToolArguments& arguments);
    static AIToolResult findAudio(const AIToolArguments& arguments);
    // The refusal of a library id that no library holds.
    static AIToolError unknownItem(const std::string& id);
};

}  // namespace tavlen
