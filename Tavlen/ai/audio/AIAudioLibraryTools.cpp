#include "Tavlen/ai/audio/AIAudioLibraryTools.h"

#include "mcp-kit/MCPVocabulary.h"

#include <algorithm>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

AIAudioLibraryTools::Search AIAudioLibraryTools::search(const AIToolArguments& arguments) {
    Search wanted;
    wanted.query = arguments.string("query").value_or("");
    wanted.kind = arguments.choice("kind", mcpkit::MCPVocabulary::audioKinds).value_or("any");
    wanted.mostResults = static_cast<int>(
        std::clamp<std::int64_t>(arguments.integer("max_results").value_or(defaultResults), 1, mostResults));
    return wanted;
}

AIToolResult AIAudioLibraryTools::findAudio(const AIToolArguments& arguments) {
    // The arguments are read first, so a wrong one is refused as it would be with a full library.
    [[maybe_unused]] const Search wanted = search(arguments);
    // The chosen libraries loaded without a problem and hold no items: nothing matches.
    JSONValue::Object answer{{"matched", 0}, {"tracks", JSONValue(JSONValue::Array{})}, {"note", addNote}};
    return AIToolResult::ok(JSONValue(std::move(answer)));
}

AIToolError AIAudioLibraryTools::unknownItem(const std::string& id) {
    return AIToolError("There is no " + id + " in Orvik's audio libraries. Use find_audio for ids.");
}

void AIAudioLibraryTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::findAudio, [](const AIToolRouter::Call& call, const AICallContext&,
                                              AIToolRouter::Done done) { done(findAudio(call.arguments)); });
}

}  // namespace tavlen
