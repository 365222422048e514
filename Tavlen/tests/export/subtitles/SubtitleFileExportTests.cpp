// The subtitle files written beside an export: their languages, names, contents and failures.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/export/subtitles/SubtitleExportOptions.h"
#include "Tavlen/export/subtitles/SubtitleFileLanguage.h"
#include "Tavlen/export/subtitles/SubtitleTextLanguage.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

SubtitleCue cue(double start, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = start + 1;
    c.text = std::move(text);
    return c;
}

SubtitleDocumentModel document(std::vector<SubtitleCue> cues) { return SubtitleDocumentModel(std::move(cues)); }

const std::vector<std::string> kEnglish{"I don't know what you are talking about.", "This is the way we go home."};
const std::vector<std::string> kGerman{"Ich weiß nicht, was du meinst.", "Das ist nicht mein Haus und es ist auch alt."};

// The cue texts and start times as ffmpeg's subtitle reader sees the file.
struct ReadBack {
    std::vector<std::string> texts;
    std::vector<double> starts;
};
ReadBack ffprobeCues(const fs::path& file) {
    const auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time", "-of",
                                       "csv=p=0", file.string()});
    ReadBack back;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) back.starts.push_back(std::stod(line));
    const auto text = mediatest::runTool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "srt", "-"});
    std::istringstream srt(text.out);
    std::string line, block;
    while (std::getline(srt, line)) {
        if (line.find("-->") != std::string::npos) {
            std::getline(srt, block);
            back.texts.push_back(block);
        }
    }
    return back;
}

class SubtitleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("subtitle-files-" + platform::Uuid::random().toString());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    TimelineState bilingual(std::vector<SubtitleCue> original, std::vector<SubtitleCue> translation) {
        TimelineState state;
        state.subtitle = document(std::move(original));
        SubtitleCompanion companion;
        companion.translation = document(std::move(translation));
        state.subtitleCompanion = companion;
        return state;
    }
    static SubtitleExportOptions checked(std::vector<std::string> ids) {
        SubtitleExportOptions options;
        for (const auto& [item, label] : SubtitleExportOptions::offeredItems())
            if (std::find(ids.begin(), ids.end(), item.id()) != ids.end()) options.files.insert(item);
        return options;
    }
    fs::path folder_;
};

}  // namespace

TEST(SubtitleTextLanguageGuess, RecognisesTheWritingSystemAndCommonWords) {
    struct Case {
        std::vector<std::string> texts;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases{
        {kEnglish, "en"},
        {kGerman, "de"},
        {{"Je ne sais pas ce que vous dites.", "C'est la vie, mais nous sommes là."}, "fr"},
        {{"No sé lo que dices, pero está muy bien."}, "es"},
        {{"今日はとても暑いですね。", "それでは行きましょう。"}, "ja"},
        {{"我们这个时候说什么？", "没有问题。"}, "zh-Hans"},
        {{"我們這個時候說什麼？", "沒有問題。"}, "zh-Hant"},
        {{"안녕하세요, 만나서 반갑습니다."}, "ko"},
        {{"Привет, как дела? Я не знаю."}, "ru"},
        {{"  ", "\n\t"}, std::nullopt},           // nothing to read
        {{"12:30 — 45!"}, std::nullopt},          // no letters
        {{"Okay"}, std::nullopt},                 // too little to tell
        {{"Hello world 我们这个时候说 Привет мир"}, std::nullopt},  // no script holds half
    };
    for (const Case& c : cases) EXPECT_EQ(SubtitleTextLanguage::guess(c.texts), c.code) << c.texts.front();
}

TEST(SubtitleFileLanguageChoice, TheTextWinsOverTheRecordedLanguages) {
    TimelineState plain;
    plain.subtitle = document({cue(0, kEnglish[0]), cue(1, kEnglish[1])});
    const SubtitleFileLanguage::Inputs noCompanion(plain);
    EXPECT_FALSE(noCompanion.recordedSource);
    EXPECT_FALSE(noCompanion.recordedTarget);
    EXPECT_EQ(SubtitleFileLanguage(noCompanion).source, "en");
    EXPECT_FALSE(SubtitleFileLanguage(noCompanion).target);

    TimelineState state;
    state.subtitle = document({cue(0, "   "), cue(1, "\n")});
    SubtitleCompanion companion;
    companion.sourceLanguage = "it";
    companion.targetLanguage = "fr";
    companion.translation = document({cue(0, kGerman[0]), cue(1, kGerman[1])});
    state.subtitleCompanion = companion;
    const SubtitleFileLanguage decided{SubtitleFileLanguage::Inputs(state)};
    EXPECT_EQ(decided.source, "it");  // blank text: the recorded language
    EXPECT_EQ(decided.target, "de");  // German text beats the recorded French
}

TEST(SubtitleFileLanguageChoice, HiddenCuesAndOrderShapeTheInputs) {
    TimelineState state;
    SubtitleCue later = cue(5, kEnglish[1]);
    SubtitleCue earlier = cue(1, kEnglish[0]);
    SubtitleCue hidden = cue(3, "我们这个时候说什么？我们这个时候说什么？我们这个时候说什么？");
    state.subtitle = document({later, hidden, earlier});
    SubtitleCompanion companion;
    companion.hiddenCueIDs.insert(hidden.id);
    state.subtitleCompanion = companion;
    const SubtitleFileLanguage::Inputs inputs(state);
    EXPECT_EQ(inputs.original, (std::vector<std::string>{kEnglish[0], kEnglish[1]}));
    EXPECT_EQ(SubtitleFileLanguage(inputs).source, "en");

    state.subtitleCompanion->hiddenCueIDs.erase(hidden.id);
    EXPECT_NE(SubtitleFileLanguage::Inputs(state), inputs);
}

TEST_F(SubtitleFiles, NamesCarryTheLanguagesInIdOrder) {
    const TimelineState state = bilingual({cue(0, "a")}, {cue(0, "b")});
    const auto options = checked({"translation.vtt", "original.srt"});
    const auto targets = SubtitleFilesPlan::targets(options, state, folder_, "Holiday", SubtitleFileLanguage{"en", "zh-Hans"});
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].second, folder_ / "Holiday.en.srt");
    EXPECT_EQ(targets[1].second, folder_ / "Holiday.zh-Hans.vtt");

    TimelineState noTranslation = state;
    noTranslation.subtitleCompanion.reset();
    EXPECT_TRUE(SubtitleFilesPlan::targets(checked({"translation.srt"}), noTranslation, folder_, "Holiday", {}).empty());
}

// Without a language (or with the same one for both tracks) the two files of one format
// would share a name, and the translation written second would replace the original.
TEST_F(SubtitleFiles, OriginalAndTranslationNeverShareAName) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const TimelineState state = bilingual({cue(0, "Original one"), cue(2, "Original two")}, {cue(0, "Übersetzung")});
    for (const SubtitleFileLanguage& languages : {SubtitleFileLanguage{}, SubtitleFileLanguage{"en", "en"}}) {
        const auto targets = SubtitleFilesPlan::targets(checked({"original.srt", "translation.srt"}), state, folder_,
                                                        "Film", languages);
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_NE(targets[0].second, targets[1].second);
        EXPECT_EQ(targets[1].second.filename().string().rfind("Film.translation.", 0), 0u);
        const auto result = SubtitleFilesPlan::write(targets, state);
        ASSERT_FALSE(result.error) << *result.error;
        EXPECT_EQ(ffprobeCues(targets[0].second).texts, (std::vector<std::string>{"Original one", "Original two"}));
        EXPECT_EQ(ffprobeCues(targets[1].second).texts, (std::vector<std::string>{"Übersetzung"}));
    }
}

TEST_F(SubtitleFiles, WrittenFilesHoldTheVisibleCuesInOrderRenumbered) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    SubtitleCue hidden = cue(1, "hidden");
    TimelineState state = bilingual({cue(4, "third"), hidden, cue(0, "first"), cue(2, "second")}, {cue(0, "x")});
    state.subtitleCompanion->hiddenCueIDs.insert(hidden.id);
    const auto targets = SubtitleFilesPlan::targets(checked({"original.srt", "translation.vtt"}), state, folder_,
                                                    "Cut", {});
    const auto result = SubtitleFilesPlan::write(targets, state);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.written.size(), 2u);
    EXPECT_EQ(result.written[0], folder_ / "Cut.srt");  // the original first
    const ReadBack back = ffprobeCues(result.written[0]);
    EXPECT_EQ(back.texts, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(back.starts, (std::vector<double>{0, 2, 4}));
    std::ifstream raw(result.written[0]);
    std::string first;
    std::getline(raw, first);
    EXPECT_EQ(first, "1");
    const std::string all((std::istreambuf_iterator<char>(raw)), {});
    EXPECT_NE(all.find("\n3\n"), std::string::npos);
    EXPECT_EQ(all.find("\n4\n"), std::string::npos);
}

TEST_F(SubtitleFiles, AFailureStopsTheRunAndKeepsWhatWasWritten) {
    const TimelineState state = bilingual({cue(0, "a")}, {cue(0, "b")});
    const auto options = checked({"original.srt", "original.vtt", "translation.srt"});
    const auto targets = SubtitleFilesPlan::targets(options, state, folder_, "Run", {});
    ASSERT_EQ(targets.size(), 3u);
    fs::create_directories(targets[1].second / "occupied");  // a folder where the second file goes
    const auto failed = SubtitleFilesPlan::write(targets, state);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.written, std::vector<fs::path>{targets[0].second});
    EXPECT_FALSE(fs::exists(targets[2].second));  // not attempted
    EXPECT_TRUE(fs::is_directory(targets[1].second / "occupied"));

    fs::remove_all(targets[1].second);
    const auto again = SubtitleFilesPlan::write(targets, state);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.written.size(), 3u);
}

TEST_F(SubtitleFiles, ConflictsCountFilesNotWrittenByTheLastRun) {
    const TimelineState state = bilingual({cue(0, "a")}, {cue(0, "b")});
    auto targets = SubtitleFilesPlan::targets(checked({"original.srt"}), state, folder_, "One", {});
    std::ofstream(targets[0].second) << "old";
    auto existing = SubtitleFilesPlan::existing(targets);
    ASSERT_EQ(existing.size(), 1u);
    EXPECT_EQ(SubtitleFilesPlan::conflictNote(SubtitleFilesPlan::pending(existing, {})),
              "“One.srt” is already in this folder. Exporting will replace it.");
    EXPECT_EQ(SubtitleFilesPlan::replaceTitle(existing), "Replace “One.srt”?");
    EXPECT_EQ(SubtitleFilesPlan::replaceMessage(existing, folder_),
              "A file with this name is already in “" + folder_.filename().string() +
                  "”. Replacing it overwrites its contents.");
    const auto written = SubtitleFilesPlan::write(targets, state).written;
    EXPECT_TRUE(SubtitleFilesPlan::pending(SubtitleFilesPlan::existing(targets), written).empty());
    EXPECT_EQ(SubtitleFilesPlan::existing(targets).size(), 1u);  // pressing again still asks

    targets = SubtitleFilesPlan::targets(checked({"original.srt", "original.vtt", "translation.srt"}), state, folder_,
                                         "Three", {});
    for (const auto& [item, url] : targets) std::ofstream(url) << "old";
    existing = SubtitleFilesPlan::existing(targets);
    EXPECT_EQ(SubtitleFilesPlan::conflictNote(existing),
              "3 of these files are already in this folder. Exporting will replace them.");
    EXPECT_EQ(SubtitleFilesPlan::replaceTitle(existing), "Replace 3 subtitle files?");
    EXPECT_EQ(SubtitleFilesPlan::replaceMessage(existing, folder_),
              "Three.srt\nThree.vtt\nThree.translation.srt");
}
