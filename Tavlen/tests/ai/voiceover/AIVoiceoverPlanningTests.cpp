// The reading of add_voiceover's arguments: what each argument becomes, and every refusal in
// the order the reading meets it.
#include "Tavlen/ai/voiceover/AIVoiceoverPlanning.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdlib.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using testing::refusal;
using Gender = AISystemVoice::Gender;

// A timeline with one audio lane, a folder holding one clip to clone from, and a machine with
// English system voices and no on-device model.
class AIVoiceoverPlanning : public ::testing::Test {
protected:
    // mkdtemp writes the folder's real name over the XXXXXX, so it needs a buffer it may change,
    // and the folder is read from it only afterwards.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "voiceover-plan-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Four letters will do, as planning asks whether the file exists and does not read the
        // sound. The stream closes at the end of the statement.
        std::ofstream(folder / "speech.wav") << "RIFF";
        // A folder where a file is expected, for the refusal of clone_from.
        std::filesystem::create_directory(folder / "inside");
        // One lane makes A1 a valid track.
        timeline.audioTracks = SharedList<EditLane>(std::vector<EditLane>{EditLane{}});
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Everything the plan depends on besides the arguments. The 7 is a generation that the plan
    // must carry over unchanged. Paths are resolved against the test's folder. Beth is the second
    // Englishwoman by identifier and so the default voice, and Mei lets Chinese lines find a
    // voice.
    AIVoiceoverTool::PlanSources sources(bool key = false) const {
        return {timeline,
                7,
                folder / "Orvik" / "Voiceovers",
                [this](const std::string& path) { return folder / path; },
                AILocalVoices{std::nullopt,
                              {AISystemVoice{"en-us+f1", "Ava", "en-US", Gender::female, 1, false},
                               AISystemVoice{"en-us+f3", "Beth", "en-US", Gender::female, 1, false},
                               AISystemVoice{"cmn", "Mei", "zh-CN", Gender::female, 1, false}},
                              std::string("333 MB")},
                key};
    }
    // Decodes the text and plans it in one step, without a key unless asked. Sources are made
    // afresh, so no call affects the next.
    AIVoiceoverInput plan(const std::string& json, bool key = false) const {
        return AIVoiceoverTool::plan(AIToolArguments{JSONValue::decode(json)}, sources(key));
    }
    // Returns the message of the refusal, for the tests that compare exact words.
    std::string refused(const std::string& json, bool key = false) const {
        return refusal([&] { plan(json, key); });
    }

    std::filesystem::path folder;
    TimelineState timeline;
};

// Puts a comma before each line but the first, so a count of 0 would give an empty list and not
// broken JSON.
std::string linesJSON(std::size_t count) {
    std::string json = "[";
    for (std::size_t i = 0; i < count; ++i) json += std::string(i ? "," : "") + "{\"text\":\"Hello there\"}";
    return json + "]";
}

// Encodes the text through JSONValue, so any character in it is escaped properly.
std::string textOf(const std::string& text) {
    return JSONValue(JSONValue::Object{{"lines", JSONValue::Array{JSONValue(JSONValue::Object{{"text", text}})}}}).encodedData();
}

TEST_F(AIVoiceoverPlanning, ARequestWithDefaults) {
    // Within the raw string the \n is a JSON escape and becomes a line break once decoded. It is
    // trimmed from the line along with the spaces.
    const AIVoiceoverInput input = plan(R"({"lines":[{"text":"  Hello there, this is the story. \n"},{"text":"Next","start":4.5}]})");
    EXPECT_EQ(input.lines, (std::vector<VoiceoverLine>{{"Hello there, this is the story.", std::nullopt}, {"Next", 4.5}}));
    EXPECT_EQ(input.speed, 1);
    EXPECT_EQ(input.language, "en");
    // No voice was asked for, and the plan keeps it that way: the default appears in the choice
    // and not as a request.
    EXPECT_EQ(input.requestedVoice, std::nullopt);
    EXPECT_EQ(input.clone, std::nullopt);
    EXPECT_EQ(input.target, TrackDropTarget::newAudioBottom());
    EXPECT_FALSE(input.subtitles);
    EXPECT_EQ(input.maxLines, std::nullopt);
    EXPECT_EQ(input.generation, 7u);
    EXPECT_EQ(input.folder, folder / "Orvik" / "Voiceovers");
    // The default is the warm role's voice for English, the second woman by rank.
    EXPECT_EQ(std::get<AIVoiceChoice::System>(input.choice.engine).voice.name, "Beth");
    // Checks only that the note begins with the download offer; the sentences after it are pinned
    // in the tests of the choice.
    EXPECT_EQ(input.choice.note->rfind(AIVoiceChoice::downloadNote(std::string("333 MB")), 0), 0u);
}

TEST_F(AIVoiceoverPlanning, ArgumentsBecomeTheirValues) {
    // A start before the beginning of the timeline is moved to 0 rather than refused.
    EXPECT_EQ(plan(R"({"lines":[{"text":"Hello there, welcome to the story.","start":-3}]})").lines[0].start, 0.0);
    // A null start counts as not given, so the line is left without a fixed place.
    EXPECT_EQ(plan(R"({"lines":[{"text":"Hello there, welcome to the story.","start":null}]})").lines[0].start, std::nullopt);
    // Speeds are brought into the range 0.5 to 2 without a refusal: 0.1 becomes 0.5 and 5 becomes
    // 2. Null means the default, 1.
    const std::pair<const char*, double> speeds[] = {{"0.1", 0.5}, {"5", 2}, {"1.25", 1.25}, {"null", 1}};
    for (const auto& [given, speed] : speeds)
        EXPECT_EQ(plan(std::string(R"({"lines":[{"text":"Hello there, welcome to the story."}],"speed":)") + given + "}").speed, speed) << given;
    // Track names count from 1 and the target from 0, so A1 is audio lane 0.
    EXPECT_EQ(plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"track":"A1"})").target, TrackDropTarget::audio(0));
    EXPECT_EQ(plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"track":"new_audio"})").target, TrackDropTarget::newAudioBottom());
    const AIVoiceoverInput subtitled = plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"subtitles":true,"max_lines":2})");
    EXPECT_TRUE(subtitled.subtitles);
    EXPECT_EQ(subtitled.maxLines, 2);
    // The request is kept as it was typed, AVA, even though the choice finds the voice called Ava.
    EXPECT_EQ(plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"voice":"AVA"})").requestedVoice, "AVA");
    // A path of nothing but spaces means no clone, not a missing file.
    EXPECT_EQ(plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"clone_from":"   "})").clone, std::nullopt);
    // With a key the cloud speaks: by default and for a cloud voice's name; without one a local
    // voice does and the note says why.
    EXPECT_TRUE(std::holds_alternative<AIVoiceChoice::Pellam>(plan(R"({"lines":[{"text":"Hello there, welcome to the story."}]})", true).choice.engine));
    const AIVoiceoverInput rachel = plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"voice":"Rachel"})", true);
    EXPECT_EQ(rachel.choice, (AIVoiceChoice{AIVoiceChoice::Pellam{"Rachel"}, 1.0, std::nullopt}));
    const AIVoiceoverInput local = plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"voice":"Rachel"})", false);
    EXPECT_FALSE(std::holds_alternative<AIVoiceChoice::Pellam>(local.choice.engine));
    EXPECT_NE(local.choice.note->find("no Pellam key is configured"), std::string::npos);
}

TEST_F(AIVoiceoverPlanning, LanguageOfTheLines) {
    // The language is read from the lines themselves, as the arguments do not name it.
    EXPECT_EQ(plan(R"({"lines":[{"text":"今天我们去公园散步，天气很好。"},{"text":"我们看到了很多花。"}]})").language, "zh");
    // Digits belong to no language, so English is the fallback.
    EXPECT_EQ(plan(R"({"lines":[{"text":"12345"}]})").language, "en");
}

TEST_F(AIVoiceoverPlanning, LineCountsAndLengths) {
    EXPECT_EQ(plan("{\"lines\":" + linesJSON(50) + "}").lines.size(), 50u);
    // The text has 1004 characters as given and 1000 once trimmed. Its acceptance shows that the
    // limit is applied after trimming.
    const std::string thousand = "  " + std::string(1000, 'a') + "  ";
    EXPECT_EQ(plan(textOf(thousand)).lines[0].text.size(), 1000u);
    // Characters as the user sees them: an e with a combining accent is one.
    std::string accented;
    // Each round adds two code points in three bytes, so the text has 3000 bytes and yet just 1000
    // visible characters. It must also come back as given, without the pairs being merged.
    for (int i = 0; i < 1000; ++i) accented += "e\u0301";
    EXPECT_EQ(plan(textOf(accented)).lines[0].text, accented);
}

// All of these run without a key. Every case but those about the lines has valid lines, so that
// the reading gets as far as the argument it is about.
TEST_F(AIVoiceoverPlanning, Refusals) {
    // The same words serve for missing, null, empty and more than 50 lines.
    const std::string lines = "lines is required: give 1\u201350 voiceover lines.";
    // A video track and a new video track are refused alike, though both are names of tracks.
    const std::string audio = "A voiceover goes on an audio track (A1, A2\u2026 or new_audio).";
    // Spaces alone count as no text at all. A text with a line break passes that check, is empty
    // once trimmed, and so is refused for its length. The index in such messages counts from 0, so
    // lines[1] is the second line.
    const std::pair<std::string, std::string> cases[] = {
        {"{}", lines},
        {R"({"lines":null})", lines},
        {R"({"lines":[]})", lines},
        {"{\"lines\":" + linesJSON(51) + "}", lines},
        {R"({"lines":"Hello"})", "lines must be a list."},
        {R"({"lines":["Hello"]})", "text is required."},
        {R"({"lines":[{"start":1}]})", "text is required."},
        {R"({"lines":[{"text":"   "}]})", "text is required."},
        {R"({"lines":[{"text":" \n"}]})", "lines[0]: give 1\u20131000 characters."},
        {"{\"lines\":[{\"text\":\"Hi\"},{\"text\":\"" + std::string(1001, 'a') + "\"}]}", "lines[1]: give 1\u20131000 characters."},
        {"{\"lines\":[{\"text\":\"" + std::string(70000, 'a') + "\"}]}", "lines[0]: give 1\u20131000 characters."},
        {R"({"lines":[{"text":"Hello there, welcome to the story.","start":"soon"}]})", "start must be a number."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"voice":"Nobody"})",
         "There is no voice called Nobody. Use a role (zh_female_lively, zh_female_warm, zh_male, en_female_lively, "
         "en_female_warm, en_male, en_female_british, en_male_british), one of Orvik's voices (such as af_heart or "
         "zf_xiaoxiao), or the name of a voice installed on this computer."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"voice":["Ava"]})", "voice must be a string."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"clone_from":"missing.wav"})", "There is no file at missing.wav."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"clone_from":"inside"})", "There is no file at inside."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"track":"V1"})", audio},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"track":"new_video"})", audio},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"subtitles":"maybe"})", "subtitles must be true or false."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"max_lines":2})", "max_lines only applies with subtitles=true."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"max_lines":2,"subtitles":false})", "max_lines only applies with subtitles=true."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"max_lines":3,"subtitles":true})",
         "max_lines is how many lines one subtitle may take: 1 (default) or 2."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"max_lines":1.5,"subtitles":true})", "max_lines must be a whole number."},
        {R"({"lines":[{"text":"Hello there, welcome to the story."}],"speed":"fast"})", "speed must be a number."},
    };
    // Shows at most 120 characters of the request on failure, since one of them is 70000 long.
    for (const auto& [json, message] : cases) EXPECT_EQ(refused(json), message) << json.substr(0, 120);
}

TEST_F(AIVoiceoverPlanning, ClonesNeedTheCloud) {
    // The voice Nobody would be refused too. The message about the key shows that a clone is
    // settled before any voice is looked up.
    EXPECT_EQ(refused(R"({"lines":[{"text":"Hello there, welcome to the story."}],"clone_from":"speech.wav","voice":"Nobody"})"),
              "No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top right "
              "\u2192 Orvik) and paste it in Orvik Settings \u2192 Pellam.");
    // With a key the clone is the cloud's voice, whatever "voice" asks.
    EXPECT_EQ(plan(R"({"lines":[{"text":"Hello there, welcome to the story."}],"clone_from":"speech.wav","voice":"Beth"})", true).choice,
              (AIVoiceChoice{AIVoiceChoice::Pellam{"cloned voice"}, 1.0, "The voice is cloned from speech.wav."}));
    // The missing file is told before the key.
    EXPECT_EQ(refused(R"({"lines":[{"text":"Hello there, welcome to the story."}],"clone_from":"gone.wav"})", true), "There is no file at gone.wav.");
    // The path is quoted in the refusal, so a limit of 400 shows that it was shortened.
    const std::string longPath(3000, 'p');
    EXPECT_LT(refused(R"({"lines":[{"text":"Hello there, welcome to the story."}],"clone_from":")" + longPath + "\"}").size(), 400u);
}

TEST_F(AIVoiceoverPlanning, CloneArguments) {
    const auto resolve = [this](const std::string& path) { return folder / path; };
    // Reads the clone's arguments on their own, without the key check that a full plan would make
    // first.
    const auto clone = [&](const std::string& json) {
        return AIVoiceoverInput::Clone::parse(AIToolArguments{JSONValue::decode(json)}, resolve);
    };
    // By default the sample starts at 0 and lasts 10 seconds.
    EXPECT_EQ(clone(R"({"clone_from":"speech.wav"})"), (AIVoiceoverInput::Clone{folder / "speech.wav", 0, 10}));
    // Values out of range are moved and not refused: the start from -2 to 0, the length from 2 up
    // to 5.
    EXPECT_EQ(clone(R"({"clone_from":"speech.wav","clone_start":-2,"clone_seconds":2})"),
              (AIVoiceoverInput::Clone{folder / "speech.wav", 0, 5}));
    // A start within range is kept as it is, while a length of 60 is cut to 30.
    EXPECT_EQ(clone(R"({"clone_from":"speech.wav","clone_start":3.5,"clone_seconds":60})"),
              (AIVoiceoverInput::Clone{folder / "speech.wav", 3.5, 30}));
    // Without a clone the other two are not read at all.
    EXPECT_EQ(clone(R"({"clone_start":"x","clone_seconds":"y"})"), std::nullopt);
    // The same bad length that was ignored above is refused once there is a file to clone from.
    EXPECT_EQ(refusal([&] { clone(R"({"clone_from":"speech.wav","clone_seconds":"y"})"); }), "clone_seconds must be a number.");
}

TEST_F(AIVoiceoverPlanning, LocalVoiceAfterTheCloud) {
    // Every argument set here is one that the local version has to keep.
    AIVoiceoverInput input = plan(R"({"lines":[{"text":"Hello there, welcome to the story."},{"text":"There","start":2}],"voice":"Brian","track":"A1"})");
    // Differs from the 7 of the sources, so finding 42 below shows that the generation was carried
    // over from the input.
    input.generation = 42;
    // The pack is installed with one voice and there are no system voices, so the size of a
    // download is not needed.
    const AILocalVoices installed{std::vector<std::string>{"af_heart"}, {}, std::nullopt};
    // Brian is a cloud name and no longer counts. A default local voice is chosen for the
    // language, and the reason given is the whole note, without a word about a missing key.
    const AIVoiceoverInput local = input.withLocalVoice("The cloud failed.", installed);
    EXPECT_EQ(local.choice, (AIVoiceChoice{AIVoiceChoice::Kokoro{"af_heart", "en"}, 1.0, std::string("The cloud failed.")}));
    EXPECT_EQ(local.generation, 42u);
    EXPECT_EQ(local.lines, input.lines);
    EXPECT_EQ(local.target, TrackDropTarget::audio(0));
    // What the user asked for stays on record although another voice speaks.
    EXPECT_EQ(local.requestedVoice, "Brian");

    // Now without the pack. The reason for leaving the cloud comes after the notes the choice
    // makes itself, and so ends the text.
    const AIVoiceoverInput system = input.withLocalVoice("The cloud failed.", sources().voices);
    EXPECT_EQ(system.choice.note, AIVoiceChoice::downloadNote(std::string("333 MB")) +
                                      " Beth is a basic-quality voice. " +
                                      AIVoiceChoice::betterVoiceAdvice("en") + " The cloud failed.");

    AIVoiceoverInput cloned = input;
    // A local voice cannot stand in for a cloned one, so a plan with a clone is refused, and the
    // reason passed in becomes the message. This holds even though a local voice is installed.
    cloned.clone = AIVoiceoverInput::Clone{folder / "speech.wav", 0, 10};
    EXPECT_EQ(refusal([&] { cloned.withLocalVoice("The cloned voice could not be made.", installed); }),
              "The cloned voice could not be made.");
}

}  // namespace
}  // namespace tavlen
