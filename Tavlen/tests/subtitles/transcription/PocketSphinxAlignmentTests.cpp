// A known text found in real speech: eSpeak NG speaks two sentences with a pause between them,
// the engine decodes them with a grammar of exactly their words, and ffmpeg's silencedetect is
// the judge of where each sentence's speech begins and ends. A word the model cannot say, or a
// stop, gives nothing.
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <stdlib.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

struct AlignSpeech {
    double start = 0, end = 0;
};

// Where silencedetect hears silence of at least `shortest` seconds in a file: its start and end
// (-1 for a silence that runs to the end of the file).
std::vector<std::pair<double, double>> alignSilences(const fs::path& file, double shortest) {
    const mediatest::ToolResult r = mediatest::runTool(
        {"ffmpeg", "-nostdin", "-nostats", "-i", file.string(), "-af",
         "silencedetect=n=-40dB:d=" + std::to_string(shortest), "-f", "null", "-"},
        true);
    std::vector<double> starts, ends;
    const std::regex startRe("silence_start: (-?[0-9.]+)"), endRe("silence_end: ([0-9.]+)");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), startRe), end; it != end; ++it)
        starts.push_back(std::max(0.0, std::stod((*it)[1])));
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), endRe), end; it != end; ++it) ends.push_back(std::stod((*it)[1]));
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < starts.size(); ++i) out.push_back({starts[i], i < ends.size() ? ends[i] : -1});
    return out;
}

// The stretches between silencedetect's silences of a quarter second or more.
std::vector<AlignSpeech> alignSpeechStretches(const fs::path& file, double length) {
    const std::vector<std::pair<double, double>> silences = alignSilences(file, 0.25);
    std::vector<AlignSpeech> out;
    double from = -1;
    if (silences.empty() || silences[0].first > 0.001) from = 0;
    for (const auto& [start, end] : silences) {
        if (from >= 0 && start > from) out.push_back({from, start});
        from = end;
    }
    if (from >= 0 && from < length - 0.05) out.push_back({from, length});
    return out;
}

class PocketSphinxAlignment : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/orvik-align-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        if (!orviktest::toolOnPath("espeak-ng") || !orviktest::toolOnPath("ffmpeg")) return;
        // Per case: 0.4 s of silence, then each sentence with 0.6 s of silence after it; 16 kHz mono.
        made_ = true;
        for (const AlignCase& c : kCases) {
            std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "anullsrc=r=16000:cl=mono:d=0.4"};
            std::string graph, joined = "[0]";
            for (std::size_t k = 0; k < c.sentences.size(); ++k) {
                const fs::path wav = folder_ / (c.name + "-" + std::to_string(k) + ".wav");
                mediatest::runTool({"espeak-ng", "-v", c.voice, "-s", "170", "-w", wav.string(), kSentences[c.sentences[k]]});
                args.insert(args.end(), {"-i", wav.string()});
                const std::string n = std::to_string(k + 1);
                graph += "[" + n + "]aresample=16000,apad=pad_dur=0.6[s" + n + "];";
                joined += "[s" + n + "]";
            }
            graph += joined + "concat=n=" + std::to_string(c.sentences.size() + 1) + ":v=0:a=1[out]";
            args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-ac", "1", "-ar", "16000",
                                     spoken(c).string()});
            made_ = made_ && mediatest::runTool(args).exitCode == 0;
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("espeak-ng");
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ASSERT_TRUE(made_);
        locale_ = PocketSphinxEngine::system().supportedLocale("en");
        ORVIK_REQUIRE_JUDGE(locale_.has_value(), "the pocketsphinx-en-us model");
    }

    struct AlignCase {
        std::string name;
        const char* voice;
        std::vector<std::size_t> sentences;  // spoken in this order, one file
    };
    static fs::path spoken(const AlignCase& c) { return folder_ / (c.name + ".wav"); }

    static constexpr const char* kSentences[] = {"Today we will talk about the weather.", "It is going to rain tomorrow."};
    // The voice the US model hears best, both sentences in one file; and the one Orvik falls back
    // to where no other English voice is installed, which it hears worst, one line to a file as
    // add_voiceover writes them.
    static inline const std::vector<AlignCase> kCases = {
        {"klatt-both", "en-us+klatt", {0, 1}}, {"caribbean-0", "en-029", {0}}, {"caribbean-1", "en-029", {1}}};
    static inline fs::path folder_;
    static inline bool made_ = false;
    std::optional<std::string> locale_;
};

TEST_F(PocketSphinxAlignment, EachWordOfTheTextLandsOnItsSpeech) {
    for (const AlignCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = spoken(c);
        const mediatest::ToolResult length = mediatest::runTool(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
        const std::vector<AlignSpeech> speech = alignSpeechStretches(file, std::stod(length.out));
        ASSERT_EQ(speech.size(), c.sentences.size());
        std::string text;
        std::vector<std::string> expected;
        std::vector<std::pair<std::size_t, std::size_t>> edges;  // first and last word of each sentence
        for (std::size_t k : c.sentences) {
            text += (text.empty() ? "" : "\n") + std::string(kSentences[k]);
            const std::vector<std::string> words = PocketSphinxEngine::alignmentWords(kSentences[k]);
            edges.push_back({expected.size(), expected.size() + words.size() - 1});
            expected.insert(expected.end(), words.begin(), words.end());
        }
        std::atomic<bool> stopped{false};
        const auto words = PocketSphinxEngine::system().align(file.string(), *locale_, text, stopped);
        ASSERT_TRUE(words);
        ASSERT_EQ(words->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*words)[i].text, expected[i]);
            EXPECT_LT((*words)[i].start, (*words)[i].end) << expected[i];
            if (i) {
                EXPECT_GE((*words)[i].start, (*words)[i - 1].end - 1e-9) << expected[i];
            }
        }
        // Sentence edges: the first word's start and the last word's end on silencedetect's speech.
        for (std::size_t k = 0; k < edges.size(); ++k) {
            EXPECT_NEAR((*words)[edges[k].first].start, speech[k].start, 0.1) << "sentence " << k;
            EXPECT_NEAR((*words)[edges[k].second].end, speech[k].end, 0.1) << "sentence " << k;
        }
    }
}

// Two sentences a short pause apart (0.1 s, shorter than a breath): the first one's last word
// ends where the pause begins and the next one's first word starts where it ends.
TEST_F(PocketSphinxAlignment, WordsBesideAShortPauseEndAndStartAtItsEdges) {
    const fs::path first = folder_ / "klatt-both-0.wav", second = folder_ / "klatt-both-1.wav";
    auto seconds = [](const fs::path& f) {
        return std::stod(mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                             "csv=p=0", f.string()})
                             .out);
    };
    // Each sentence cut to its own speech, as silencedetect finds it, with the pause between.
    const std::vector<AlignSpeech> one = alignSpeechStretches(first, seconds(first));
    const std::vector<AlignSpeech> two = alignSpeechStretches(second, seconds(second));
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    constexpr double kLead = 0.4, kPause = 0.1;
    const fs::path file = folder_ / "short-pause.wav";
    const std::string graph = "[1]aresample=16000,atrim=start=" + std::to_string(one[0].start) +
                              ":end=" + std::to_string(one[0].end) + ",asetpts=N/SR/TB,apad=pad_dur=0.1[a];" +
                              "[2]aresample=16000,atrim=start=" + std::to_string(two[0].start) + ":end=" +
                              std::to_string(two[0].end) + ",asetpts=N/SR/TB,apad=pad_dur=0.6[b];" +
                              "[0][a][b]concat=n=3:v=0:a=1[out]";
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "anullsrc=r=16000:cl=mono:d=0.4", "-i", first.string(), "-i", second.string(),
                                  "-filter_complex", graph, "-map", "[out]", "-ac", "1", "-ar", "16000", file.string()})
                  .exitCode,
              0);
    const double pauseStarts = kLead + (one[0].end - one[0].start), pauseEnds = pauseStarts + kPause;
    std::atomic<bool> running{false};
    const auto words = PocketSphinxEngine::system().align(
        file.string(), *locale_, std::string(kSentences[0]) + "\n" + kSentences[1], running);
    ASSERT_TRUE(words);
    const std::size_t last = PocketSphinxEngine::alignmentWords(kSentences[0]).size() - 1;
    ASSERT_LT(last + 1, words->size());
    const double ends = (*words)[last].end, next = (*words)[last + 1].start;
    EXPECT_NEAR(ends, pauseStarts, 0.035) << "the pause lasts " << pauseStarts << "-" << pauseEnds;
    EXPECT_NEAR(next, pauseEnds, 0.035) << "the pause lasts " << pauseStarts << "-" << pauseEnds;
}

// A narration whose sentences lie short pauses apart, as a voice reads a script at pace: each
// sentence cut to its own speech, joined by silences of known length, from 81 ms up to a
// breath, read dry and in a small room. silencedetect on the narration is the judge of where
// each pause begins and ends. Every sentence's last word ends where its pause begins and the
// next sentence's first word starts where it ends, in the short pauses as in the long ones.
TEST_F(PocketSphinxAlignment, WordsMeetEveryPauseBetweenSentencesShortOrLong) {
    const std::vector<const char*> sentences = {"Today we will talk about the weather.", "It is going to rain tomorrow.",
                                                "Please take your coat.", "The city has a new park.",
                                                "Children play there every day.", "We thank you for listening."};
    const std::vector<double> atPace = {0.081, 0.111, 0.37, 0.111, 0.2};
    auto seconds = [](const fs::path& f) {
        return std::stod(mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                             "csv=p=0", f.string()})
                             .out);
    };
    struct Reader {
        const char* voice;
        const char* rate;  // words a minute
        const char* room;  // what the room adds to the narration: nothing, or its echo
        bool aac = false;  // delivered as an AAC file, decoded again for the engine
        // The pauses after the first sentences, one sentence more than pauses being read.
        std::vector<double> pauses;
        const std::vector<const char*>* script = nullptr;  // the sentences above unless given
    };
    // Read dry, and read in a small room whose 40 ms echo fills part of each pause: the pause left
    // quiet is shorter than the pause, in the short pauses far shorter.
    const std::string room = ",aecho=0.8:0.9:40:0.3";
    // Four sentences with only short pauses: the decoder puts the first word after the 81 ms
    // pause into the echo that fills it, and the pause is still where the line ends. And breaths
    // between lines, which the short ones must not move.
    const std::vector<double> short4 = {0.081, 0.111, 0.111}, breaths = {0.37, 0.6, 1.0};
    // A line of one short word with a breath after it: its own pause, not the one after it, is
    // where the line before it ends.
    const std::vector<const char*> answer = {"Today we will talk about the weather.", "Yes.", "It is going to rain tomorrow."};
    const std::vector<double> shortThenBreath = {0.081, 0.37};
    const Reader readers[] = {{"en-us+klatt", "175", "", false, atPace},          {"en-us", "175", "", false, atPace},
                              {"en-us+klatt", "175", room.c_str(), false, atPace}, {"en-us", "175", room.c_str(), false, atPace},
                              {"en-us", "140", room.c_str(), false, atPace},       {"en", "190", room.c_str(), false, atPace},
                              {"en-us+klatt", "175", room.c_str(), true, atPace},  {"en-us+klatt", "175", room.c_str(), true, short4},
                              {"en-us", "175", room.c_str(), true, short4},        {"en-us+klatt", "175", room.c_str(), true, breaths},
                              {"en-us", "175", room.c_str(), true, breaths},
                              {"en-us+klatt", "175", room.c_str(), true, shortThenBreath, &answer},
                              {"en-us", "175", room.c_str(), true, shortThenBreath, &answer}};
    for (const Reader& reader : readers) {
        const std::vector<double>& pauses = reader.pauses;
        const std::vector<const char*>& lines = reader.script ? *reader.script : sentences;
        const std::string name = std::string(reader.voice) + "-" + reader.rate + (*reader.room ? "-room" : "") +
                                 (reader.aac ? "-aac" : "") + "-" + std::to_string(pauses.size()) + "-" +
                                 std::to_string(std::lround(pauses[0] * 1000)) + (reader.script ? "-answer" : "");
        SCOPED_TRACE(name);
        std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "anullsrc=r=16000:cl=mono:d=0.4"};
        std::string graph, joined = "[0]", text;
        std::vector<double> joins;  // where each pause begins in the narration, by the sum of the parts
        double at = 0.4;
        const std::size_t count = pauses.size() + 1;
        for (std::size_t k = 0; k < count; ++k) {
            const fs::path wav = folder_ / ("pace-" + name + "-" + std::to_string(k) + ".wav");
            ASSERT_EQ(mediatest::runTool({"espeak-ng", "-v", reader.voice, "-s", reader.rate, "-w", wav.string(), lines[k]})
                          .exitCode,
                      0);
            const std::vector<AlignSpeech> spoken = alignSpeechStretches(wav, seconds(wav));
            ASSERT_EQ(spoken.size(), 1u) << lines[k];
            const double pause = k < pauses.size() ? pauses[k] : 0.6;
            const std::string n = std::to_string(k + 1);
            args.insert(args.end(), {"-i", wav.string()});
            graph += "[" + n + "]aresample=16000,atrim=start=" + std::to_string(spoken[0].start) +
                     ":end=" + std::to_string(spoken[0].end) + ",asetpts=N/SR/TB,apad=pad_dur=" +
                     std::to_string(pause) + "[s" + n + "];";
            joined += "[s" + n + "]";
            at += spoken[0].end - spoken[0].start;
            if (k < pauses.size()) joins.push_back(at);
            at += pause;
            text += (text.empty() ? "" : "\n") + std::string(lines[k]);
        }
        const fs::path file = folder_ / ("pace-" + name + ".wav");
        const fs::path delivered = reader.aac ? folder_ / ("pace-" + name + ".m4a") : file;
        graph += joined + "concat=n=" + std::to_string(count + 1) + ":v=0:a=1" + reader.room + "[out]";
        args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-ac", "1", "-ar", "16000"});
        if (reader.aac) args.insert(args.end(), {"-c:a", "aac", "-b:a", "96k"});
        args.push_back(delivered.string());
        ASSERT_EQ(mediatest::runTool(args).exitCode, 0);
        if (reader.aac) {
            ASSERT_EQ(mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", delivered.string(), "-ac", "1",
                                          "-ar", "16000", "-c:a", "pcm_s16le", file.string()})
                          .exitCode,
                      0);
        }
        // The judge's pause at each join: the silence that begins in it (an echo moves its start
        // into it) and lasts to its end or past it (a stop consonant's closure after it).
        const std::vector<std::pair<double, double>> silences = alignSilences(delivered, 0.02);
        std::atomic<bool> running{false};
        const auto words = PocketSphinxEngine::system().align(file.string(), *locale_, text, running);
        ASSERT_TRUE(words);
        std::size_t last = 0;
        for (std::size_t k = 0; k < joins.size(); ++k) {
            SCOPED_TRACE("the " + std::to_string(pauses[k]) + " s pause after sentence " + std::to_string(k));
            last += PocketSphinxEngine::alignmentWords(lines[k]).size();
            ASSERT_LT(last, words->size());
            const auto pause = std::find_if(silences.begin(), silences.end(), [&](const auto& s) {
                return s.first >= joins[k] - 0.02 && s.first < joins[k] + pauses[k] && s.second >= joins[k] + pauses[k] - 0.01;
            });
            ASSERT_NE(pause, silences.end()) << "silencedetect hears the pause at " << joins[k];
            const double ends = (*words)[last - 1].end, next = (*words)[last].start;
            EXPECT_NEAR(ends, pause->first, 0.045) << "\"" << (*words)[last - 1].text << "\" ends; the pause is "
                                                  << pause->first << "-" << pause->second;
            EXPECT_NEAR(next, pause->second, 0.045) << "\"" << (*words)[last].text << "\" starts; the pause is "
                                                   << pause->first << "-" << pause->second;
        }
    }
}

TEST_F(PocketSphinxAlignment, UnknownWordsAndAStopGiveNothing) {
    const fs::path file = spoken(kCases[0]);
    std::atomic<bool> running{false}, stopped{true};
    EXPECT_FALSE(PocketSphinxEngine::system().align(file.string(), *locale_, "Today we will talk about Zqxwvbrt.", running))
        << "a word without a pronunciation";
    EXPECT_FALSE(PocketSphinxEngine::system().align(file.string(), *locale_, "?!", running)) << "no words at all";
    EXPECT_FALSE(PocketSphinxEngine::system().align(file.string(), *locale_, kSentences[0], stopped));
    EXPECT_EQ(PocketSphinxEngine::alignmentWords("\u2018We\u2019ll\u2019 go\u2014now, 'twice' 42"),
              (std::vector<std::string>{"We'll", "go", "now", "twice", "42"}));
}

}  // namespace
}  // namespace tavlen
