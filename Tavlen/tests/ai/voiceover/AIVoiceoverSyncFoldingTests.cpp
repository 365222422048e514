// Cues written in Traditional Chinese timed by a narration that the recogniser hears in Simplified
// characters: the two scripts fold into each other letter by letter. The words are given (the
// speech recogniser here has no Chinese model); opencc, converting the same cue texts on its own,
// checks that they are what those cues say.
#include "Tavlen/ai/voiceover/AIVoiceoverSyncPlan.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "core/subtitles/SubtitleCue.h"
#include "core/tracks/TimedWord.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tavlen {
namespace {

struct SpokenCue {
    std::string traditional;
    std::vector<std::string> simplifiedWords;
};

const std::vector<SpokenCue> kCues = {
    {"這個城市有一座新公園。", {"这个", "城市", "有", "一座", "新", "公园"}},
    {"孩子們每天在那裡遊戲。", {"孩子们", "每天", "在", "那里", "游戏"}},
};

constexpr double kSpanStart = 30;
constexpr double kWordLength = 0.3;
constexpr double kGap = 0.05;
constexpr double kPause = 0.6;

// The words as a recogniser gives them: one after another, a pause between the cues.
std::vector<TimedWord> spokenWords() {
    std::vector<TimedWord> words;
    double at = 0.2;
    for (const SpokenCue& cue : kCues) {
        for (const std::string& word : cue.simplifiedWords) {
            words.push_back({word, at, at + kWordLength, std::nullopt});
            at += kWordLength + kGap;
        }
        at += kPause;
    }
    return words;
}

std::vector<SubtitleCue> cuesOf(const std::vector<std::string>& texts) {
    std::vector<SubtitleCue> cues;
    double at = 1;
    for (const std::string& text : texts) {
        SubtitleCue cue;
        cue.start = at;
        cue.end = at + 2;
        cue.text = text;
        cues.push_back(cue);
        at += 2.5;
    }
    return cues;
}

std::string withoutPunctuation(std::string text) {
    for (const char* mark : {"\xE3\x80\x82", "\xEF\xBC\x8C"})  // 。 ，
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, 3);
    return text;
}

TEST(AIVoiceoverSyncFolding, TraditionalCuesFollowSimplifiedWords) {
    std::vector<std::string> texts;
    for (const SpokenCue& cue : kCues) texts.push_back(cue.traditional);
    const std::vector<SubtitleCue> cues = cuesOf(texts);
    const std::vector<TimedWord> words = spokenWords();
    const AIVoiceoverSyncPlan::Timings timings = AIVoiceoverSyncPlan::cueTimings(cues, words, kSpanStart, 10);
    ASSERT_EQ(timings.size(), kCues.size());

    std::size_t first = 0;
    for (std::size_t i = 0; i < kCues.size(); ++i) {
        SCOPED_TRACE(kCues[i].traditional);
        const std::size_t count = kCues[i].simplifiedWords.size();
        const TimedWord& opening = words[first];
        const TimedWord& closing = words[first + count - 1];
        const SubtitleTrackEditing::Timing& timing = timings.at(cues[i].id);
        EXPECT_DOUBLE_EQ(timing.start, kSpanStart + opening.start);
        EXPECT_DOUBLE_EQ(timing.end, kSpanStart + closing.end);
        ASSERT_TRUE(timing.words);
        ASSERT_EQ(timing.words->size(), count);
        // Each word covers the Traditional characters of its Simplified word, timed from the cue.
        std::int64_t location = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const SubtitleCueWord& w = (*timing.words)[k];
            const auto length = static_cast<std::int64_t>(QString::fromStdString(kCues[i].simplifiedWords[k]).size());
            EXPECT_EQ(w.location, location) << k;
            EXPECT_EQ(w.length, length) << k;
            EXPECT_DOUBLE_EQ(w.start, words[first + k].start - opening.start) << k;
            EXPECT_DOUBLE_EQ(w.end, words[first + k].end - opening.start) << k;
            location += length;
        }
        first += count;
    }
}

TEST(AIVoiceoverSyncFolding, AnotherSentenceInTraditionalIsRefused) {
    // The second cue says something the narration does not: not one of its letters is heard.
    const std::vector<SubtitleCue> cues = cuesOf({kCues[0].traditional, "颱風過後溝渠積滿雨水。"});
    try {
        AIVoiceoverSyncPlan::cueTimings(cues, spokenWords(), kSpanStart, 10);
        FAIL() << "a cue that is not spoken was timed";
    } catch (const AIToolError& error) {
        EXPECT_EQ(error.message(),
                  "Subtitle alignment failed: the new audio's words do not reliably match each original cue. Nothing was "
                  "applied. Keep the audio, check the script/language or split cues at spoken word boundaries, then retry "
                  "sync_voiceover; do not generate the voice again.");
    }
}

// The independent judge: opencc's Traditional-to-Simplified conversion of each cue text is the
// cue's words, so the folding above matched what the cues really say.
TEST(AIVoiceoverSyncFolding, OpenCCTurnsTheCuesIntoTheWords) {
    const QString opencc = QStandardPaths::findExecutable("opencc");
    ORVIK_REQUIRE_JUDGE(!opencc.isEmpty(), "opencc (scripts/install-deps installs it)");
    for (const SpokenCue& cue : kCues) {
        QProcess process;
        process.start(opencc, {"-c", "t2s"});
        ASSERT_TRUE(process.waitForStarted(10000));
        process.write(QByteArray::fromStdString(cue.traditional + "\n"));
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        std::string simplified = process.readAllStandardOutput().trimmed().toStdString();
        std::string joined;
        for (const std::string& word : cue.simplifiedWords) joined += word;
        EXPECT_EQ(withoutPunctuation(simplified), joined) << cue.traditional;
    }
}

}  // namespace
}  // namespace tavlen
