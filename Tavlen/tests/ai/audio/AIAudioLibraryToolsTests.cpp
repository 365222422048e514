#include "Tavlen/ai/audio/AIAudioLibraryTools.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

AIToolArguments arguments(const std::string& json) { return AIToolArguments{JSONValue::decode(json)}; }

TEST(AIAudioLibraryTools, ArgumentsAreReadAndClamped) {
    struct Case {
        std::string json;
        std::string kind;
        int most;
    };
    for (const Case& c : std::vector<Case>{{"{}", "any", 10},
                                           {"{\"max_results\":0}", "any", 1},
                                           {"{\"max_results\":500,\"kind\":\"MUSIC\"}", "music", 50},
                                           {"{\"max_results\":\"7\",\"kind\":\"sound_effect\"}", "sound_effect", 7}}) {
        const AIAudioLibraryTools::Search s = AIAudioLibraryTools::search(arguments(c.json));
        EXPECT_EQ(s.kind, c.kind) << c.json;
        EXPECT_EQ(s.mostResults, c.most) << c.json;
    }
    struct Refusal {
        std::string json, message;
    };
    for (const Refusal& r : std::vector<Refusal>{{"{\"kind\":\"song\"}", "kind must be one of: any, music, sound_effect."},
                                                 {"{\"max_results\":1.5}", "max_results must be a whole number."},
                                                 {"{\"query\":[1]}", "query must be a string."}}) {
        try {
            AIAudioLibraryTools::findAudio(arguments(r.json));
            ADD_FAILURE() << r.json << " was not refused";
        } catch (const AIToolError& error) {
            EXPECT_EQ(error.message(), r.message);
        }
    }
}

TEST(AIAudioLibraryTools, AnEmptyLibraryMatchesNothingAndKnowsNoId) {
    const AIToolResult result = AIAudioLibraryTools::findAudio(arguments("{\"query\":\"calm piano\"}"));
    EXPECT_FALSE(result.isError);
    EXPECT_FALSE(result.changedProject);
    EXPECT_EQ(result.payload.encodedString(),
              "{\"matched\":0,\"note\":\"Add one with add_clips {\\\"library_id\\\": id}; a sound effect also takes "
              "hit_at (its hit is the second its loudest moment is at). CC-BY music must be credited: tell the user to "
              "put the credit line in the video's description.\",\"tracks\":[]}");
    EXPECT_EQ(AIAudioLibraryTools::unknownItem("m-042").message(),
              "There is no m-042 in Orvik's audio libraries. Use find_audio for ids.");
}

}  // namespace
}  // namespace tavlen
