// The local processing of a cloud voice-over's batch audio: tones made by sox stand for the
// speech, the service's word times ride in the job result, transcription is a counting stand-in.
// The line files are judged by ffprobe (codec, channels, duration) and sox (which part is where),
// the saved checkpoint by jq.
#include "Tavlen/ai/cloud/voice/PellamVoiceRender.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AIVoiceoverPlan.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stop_token>
#include <thread>

namespace tavlen {

// Reaches the cut of one part and the words it collects, for rates no audio file carries.
struct PellamVoiceRenderProbe {
    // Forwards to the render's own cut with a rate given as a double, so a test can hand in
    // 24000.005 Hz, while the header of a WAV file holds a whole number.
    static void cut(PellamVoiceRender& render, const PellamVoiceSplit::Slice& slice,
                    const PellamVoiceCheckpoint::Analysis& analysis, const std::vector<float>& pcm, double rate) {
        render.cut(slice, analysis, pcm, rate);
    }
    // A line without an entry and a line with an empty entry both count as 0 samples.
    static std::size_t collected(const PellamVoiceRender& render, std::size_t line) {
        const auto found = render.samples_.find(line);
        return found == render.samples_.end() ? 0 : found->second.size();
    }
    // Hands back a copy, so the words stay valid when the render later changes or drops its entry
    // for the line.
    static std::vector<SpeechWordTime> words(const PellamVoiceRender& render, std::size_t line) {
        const auto found = render.words_.find(line);
        return found == render.words_.end() ? std::vector<SpeechWordTime>{} : found->second;
    }
};

namespace testing {
namespace {

using Stage = PellamVoiceCheckpoint::Stage;
using Parts = std::vector<PellamVoiceBatch::Part>;

// The service's words for a text: one per blank-separated word, evenly over [from, to].
JSONValue serviceWords(const std::string& text, double from, double to) {
    // Splitting with >> takes any run of blanks as one gap and leaves punctuation on its word.
    // "Hello from the harbour." over [0.1, 1.4] gives four words of 0.325 s, starting at 0.1,
    // 0.425, 0.75 and 1.075. A text without words gives an empty array, because the loop that uses
    // the quotient does not run.
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    JSONValue::Array array;
    const double each = (to - from) / static_cast<double>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        array.push_back(JSONValue::Object{{"word", words[i]},
                                          {"start", from + each * static_cast<double>(i)},
                                          {"end", from + each * static_cast<double>(i + 1)}});
    return array;
}

// Turns the service's JSON into the form the transcription callback returns. The members are
// dereferenced unchecked, so pass only arrays shaped like those of serviceWords.
std::vector<TimedWord> timedWords(const JSONValue& words) {
    std::vector<TimedWord> out;
    for (const JSONValue& w : *words.arrayValue())
        out.push_back({*w.stringMember("word"), *w["start"]->doubleValue(), *w["end"]->doubleValue(), 0.9});
    return out;
}

// Passing nullopt means the service sent no timings at all. The audio reaches process as a local
// file beside this result.
PellamJobResult resultWith(std::optional<JSONValue> words) {
    PellamJobResult result;
    result.url = "https://cdn.example/voice.wav";
    result.words = std::move(words);
    return result;
}

// strtod stops at the first character that is no part of a number, so the line break after a
// tool's output does no harm.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Call plan before render, because render dereferences recovery_. A render works on that same
// recovery object, and each plan replaces it, so a render made earlier must not be used after a
// new plan.
class PellamVoiceRenderTest : public ::testing::Test {
public:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("sox");
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        ORVIK_REQUIRE_TOOL("jq");
        // The folder is only named here, not made: tests check that it is absent until the first
        // line file is due.
        folder_ = scratch_.root() / "Voice overs";
        file_ = scratch_.root() / "Voiceover-0A1B.recovery" / PellamVoiceCheckpoint::fileName;
    }

    // A checkpoint of `lines` planned as `batches` (the parts of each), by a cloned voice or not.
    void plan(const std::vector<std::string>& lines, const std::vector<Parts>& batches, bool cloned, bool subtitles) {
        // Sets up the same job twice, as a saved checkpoint and as the live request, since the
        // render is given both. Lines, subtitles and folder have to agree between the two. Whether
        // the voice is cloned shows only in the planned model's kind.
        PellamVoiceCheckpoint checkpoint = freshCheckpoint(folder_, static_cast<int>(lines.size()));
        for (std::size_t i = 0; i < lines.size(); ++i) checkpoint.input.lines[i].text = lines[i];
        checkpoint.input.subtitles = subtitles;
        checkpoint.plan.model.kind = cloned ? "voice_clone" : "voice";
        checkpoint.plan.batches.clear();
        for (std::size_t b = 0; b < batches.size(); ++b)
            checkpoint.plan.batches.push_back(planBatch(batches[b], "key-" + std::to_string(b)));
        // One empty state per planned batch keeps the two lists the same length, so one index
        // serves both. No batch starts with an analysis; a test that wants a stored one sets it
        // after plan.
        checkpoint.batches.assign(batches.size(), {});
        // This keeps the checkpoint in memory only. The test of a stopped render relies on it when
        // it expects no file at file_.
        recovery_ = std::make_unique<PellamVoiceRecovery>(file_, checkpoint);
        input_ = AIVoiceoverInput{};
        for (const std::string& line : lines) input_.lines.push_back({line, std::nullopt});
        input_.language = "en-US";
        input_.subtitles = subtitles;
        input_.folder = folder_;
    }

    std::unique_ptr<PellamVoiceRender> render(std::stop_token stop = {}) {
        // Both callbacks count their calls in the fixture before they throw or answer, so a failed
        // attempt is counted too. They capture the fixture, whose error and word members are read
        // at call time and can therefore be changed after the render is made.
        return std::make_unique<PellamVoiceRender>(
            input_, *recovery_, std::nullopt,
            [this](const fs::path&, const std::string& locale, std::stop_token) {
                ++transcriptions_;
                // The lookup turns "en-US" into "en-US-test", so this check shows that the
                // looked-up locale reaches the transcription and not the language of the request.
                EXPECT_EQ(locale, "en-US-test");
                if (transcribeError_) throw AIToolError(*transcribeError_);
                return transcribed_;
            },
            [this](const std::string& language) {
                ++localeLookups_;
                EXPECT_EQ(language, "en-US");
                if (localeError_) throw AIToolError(*localeError_);
                return std::string("en-US-test");
            },
            stop);
    }

    // `seconds` of a tone (or of silence) as 16-bit mono WAV at `rate`.
    fs::path audio(const std::string& name, double seconds, int rate = 24000, bool silent = false) {
        // The silent form is the same tone scaled by 0, so it has the same length and format as
        // the audible one. At volume 0.5 a sine has an RMS near 0.35, far above the 0.05 that the
        // loudness check asks for.
        const fs::path out = scratch_.root() / (name + ".wav");
        std::vector<std::string> argv{"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16", out.string(),
                                      "synth", std::to_string(seconds), "sine", "330"};
        if (silent) argv.insert(argv.end(), {"vol", "0"});
        else argv.insert(argv.end(), {"vol", "0.5"});
        EXPECT_EQ(mediatest::runTool(argv).exitCode, 0);
        return out;
    }

    static std::string probe(const fs::path& file, const std::string& entry) {
        // The output options strip section wrappers and key names, leaving the bare value for
        // comparison. Errors are merged into the same text, so a failed probe shows its reason in
        // the mismatch.
        return commandOutput("ffprobe -v error -select_streams a:0 -show_entries " + entry +
                             " -of default=nw=1:nk=1 " + shellQuoted(file.string()) + " 2>&1");
    }

    // ffprobe's codec, channels and duration of a written line file.
    static void expectLineFile(const fs::path& file, double seconds) {
        // A failed ASSERT leaves only this helper, and the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(probe(file, "stream=codec_name"), "aac") << file;
        EXPECT_EQ(probe(file, "stream=channels"), "1") << file;
        // AAC stores whole frames of 1024 samples, about 0.043 s at 24000 Hz, so a file can run
        // slightly longer than its samples. The tolerance leaves room for one such frame.
        EXPECT_NEAR(number(probe(file, "format=duration")), seconds, 0.06) << file;
    }

    // sox's RMS amplitude of [from, from + length] of a line file, decoded to WAV by ffmpeg.
    double loudness(const fs::path& file, double from, double length) {
        // Each call reuses this one name, and -y lets ffmpeg overwrite the result of the call
        // before.
        const fs::path wav = scratch_.root() / "judged.wav";
        EXPECT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file.string(), wav.string()})
                      .exitCode,
                  0);
        const mediatest::ToolResult stat = mediatest::runTool(
            {"sox", wav.string(), "-n", "trim", std::to_string(from), std::to_string(length), "stat"}, true);
        // The spaces belong to sox's label, which is 18 characters long, so at + 18 is the first
        // character after the colon. strtod skips the blanks before the number.
        const std::size_t at = stat.out.find("RMS     amplitude:");
        return at == std::string::npos ? -1 : number(stat.out.substr(at + 18));
    }

    // Reads the file on disk, not recovery_->value, so a match shows that the change was really
    // saved.
    std::string saved(const std::string& filter) const { return jq(file_, filter); }

    // Asking for a line that has no output throws from at(). A URL that is no file URL becomes an
    // empty path, which equals none of the expected names.
    fs::path outputFile(std::int64_t line) const {
        return FileURL::toPath(recovery_->value.outputs.at(line).url).value_or(fs::path());
    }

    VoiceScratch scratch_;
    fs::path folder_;
    fs::path file_;
    // The failure table keeps the batch's path here so that an arranging step can overwrite the
    // audio before it is processed.
    fs::path batch_;
    std::unique_ptr<PellamVoiceRecovery> recovery_;
    AIVoiceoverInput input_;
    // Both counters run on across renders within a test, which is how reuse of a saved analysis is
    // noticed. A test that loops over cases must reset them itself.
    int transcriptions_ = 0;
    int localeLookups_ = 0;
    std::vector<TimedWord> transcribed_;
    // When one of these is set, the matching callback throws an AIToolError with this text instead
    // of answering.
    std::optional<std::string> transcribeError_;
    std::optional<std::string> localeError_;
};

TEST_F(PellamVoiceRenderTest, OneLineInOneBatchIsWrittenWholeAndNamedAfterItsText) {
    const std::string line = "Hello from the harbour.";
    plan({line}, {{{0, line}}}, false, true);
    auto r = render();
    r->process(0, audio("batch-0", 1.5), resultWith(serviceWords(line, 0.1, 1.4)));

    const fs::path written = folder_ / "Hello from the harbour.m4a";
    // The full stop at the end of the line does not go into the file name.
    EXPECT_EQ(outputFile(0), written);
    expectLineFile(written, 1.5);
    // The single slice covers the whole 1.5 s of audio, although the words span only 0.1 to 1.4,
    // so the quiet at both ends is kept.
    EXPECT_EQ(saved(".batches[0].analysis.slices"),
              R"([{"end":1.5,"part":{"line":0,"text":"Hello from the harbour."},"start":0}])");
    // From the second word on, each saved text begins with its blank, so joining the texts gives
    // back the line exactly.
    EXPECT_EQ(saved("[.outputs[\"0\"].words[].text]"), R"(["Hello"," from"," the"," harbour."])");
    EXPECT_EQ(saved(".outputs[\"0\"].duration"), "1.5");
    EXPECT_EQ(transcriptions_, 0);
    EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty()) << "the name is given back after the write";

    const std::vector<AISpeechSynthesis::Output> spoken = r->spokenOutputs();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].url, written);
    EXPECT_EQ(spoken[0].duration, 1.5);
    // The same output is reachable by line number and in the ordered list, and the two must agree.
    EXPECT_EQ(r->outputs().at(0), spoken[0]);
}

TEST_F(PellamVoiceRenderTest, ALongLineInTwoBatchesIsJoinedWithTheSecondPartsWordsAfterTheFirst) {
    const std::string first = "A long line,", second = "spoken in two parts.";
    plan({first + " " + second}, {{{0, first}}, {{0, second}}}, false, true);
    auto r = render();
    r->process(0, audio("batch-0", 1.0), resultWith(serviceWords(first, 0.1, 0.9)));
    EXPECT_TRUE(recovery_->value.outputs.empty()) << "half a line is not written";
    EXPECT_FALSE(fs::exists(folder_));
    r->process(1, audio("batch-1", 1.5, 24000, true), resultWith(serviceWords(second, 0.2, 1.4)));

    const fs::path written = outputFile(0);
    // The 24 characters are counted with the comma, as "A long line, spoken in t", and the comma
    // is dropped afterwards, which leaves 23 in the name. Dropping it first would have let in the
    // "w" of "two".
    EXPECT_EQ(written, folder_ / "A long line spoken in t.m4a") << "the first 24 characters, a word cut stays cut";
    expectLineFile(written, 2.5);
    // The tone of the first batch comes first, the silence of the second after it.
    EXPECT_GT(loudness(written, 0.1, 0.8), 0.05);
    // The silent part fills 1.0 to 2.5 s. The window from 1.1 to 2.3 stays clear of the join and
    // of the end, where the encoding can blur the edge.
    EXPECT_LT(loudness(written, 1.1, 1.2), 0.005);
    const std::vector<TimedWord>& words = recovery_->value.outputs.at(0).words;
    // Three words come from the first part and four from the second, so index 3 is the first word
    // that had to be shifted by 1.0 s.
    ASSERT_EQ(words.size(), 7u);
    EXPECT_DOUBLE_EQ(words[0].start, 0.1);
    EXPECT_DOUBLE_EQ(words[3].start, 1.0 + 0.2) << "the second part's words start at the first part's length";
    EXPECT_DOUBLE_EQ(words[6].end, 1.0 + 1.4);
}

TEST_F(PellamVoiceRenderTest, PartsOfALineAtDifferentFileRatesStopTheSplitAndKeepFinishedLines) {
    plan({"First line here.", "Second line, cut in two."},
         {{{0, "First line here."}}, {{1, "Second line,"}}, {{1, "cut in two."}}}, false, false);
    auto r = render();
    r->process(0, audio("batch-0", 1.0), resultWith(std::nullopt));
    r->process(1, audio("batch-1", 1.0, 44100), resultWith(std::nullopt));
    try {
        r->process(2, audio("batch-2", 1.0, 22050), resultWith(std::nullopt));
        FAIL() << "a rate change was accepted";
    } catch (const PellamVoiceProcessingError& error) {
        EXPECT_EQ(error.stage, Stage::localSplit);
        EXPECT_STREQ(error.what(),
                     "Pellam changed the audio format between parts of a line; all complete batches were kept.");
    }
    EXPECT_EQ(recovery_->value.outputs.size(), 1u);
    expectLineFile(outputFile(0), 1.0);
    EXPECT_EQ(saved(".outputs | keys"), R"(["0"])");
}

TEST_F(PellamVoiceRenderTest, RatesOfALinesPartsMayDifferByOneHundredthOfAHertz) {
    struct Case {
        double first, second;
        bool accepted;
    } const cases[] = {
        {24000, 24000.005, true}, {24000, 24000.01, true}, {24000, 24000.02, false}, {44100, 22050, false},
    };
    // Each case needs a fresh render, since the rate of a line's first part is remembered together
    // with its samples.
    for (const Case& c : cases) {
        plan({"One line."}, {{{0, "One"}}, {{0, "line."}}}, false, false);
        auto r = render();
        // At 24000 Hz these 100 samples last about 4 ms, so the slices asked for below, 0 to 1 s,
        // are cut to the audio.
        const std::vector<float> pcm(100, 0.25f);
        PellamVoiceRenderProbe::cut(*r, {{0, "One"}, 0, 1}, {}, pcm, c.first);
        bool accepted = true;
        // A difference of 0.005 or 0.01 Hz must pass and 0.02 must be refused. The flag is checked
        // after the handler, so each row reports its pair of rates.
        try {
            PellamVoiceRenderProbe::cut(*r, {{0, "line."}, 0, 1}, {}, pcm, c.second);
        } catch (const PellamVoiceProcessingError& error) {
            accepted = false;
            EXPECT_EQ(error.stage, Stage::localSplit);
        }
        EXPECT_EQ(accepted, c.accepted) << c.first << " then " << c.second;
    }
}

TEST_F(PellamVoiceRenderTest, ASliceIsCutToTheAudioAndTakesTheWordsThatOverlapIt) {
    plan({"Before", "Touch after."}, {{{0, "Before"}, {1, "Touch after."}}}, false, false);
    auto r = render();
    const std::vector<float> pcm(1000, 0.25f);
    // The words are placed around the slice [0.5, 1.6]: one ends exactly where it starts, one
    // crosses its start, one lies inside, one runs past the end of the audio, and one starts
    // exactly where the slice ends.
    const PellamVoiceCheckpoint::Analysis analysis{
        {{"touch", 0.2, 0.5, 0.8}, {"straddles", 0.3, 0.7, std::nullopt}, {"inside", 0.7, 0.8, std::nullopt},
         {"past", 0.9, 1.5, std::nullopt}, {"beyond", 1.6, 1.7, std::nullopt}},
        {}};
    // 1000 samples at 1000 Hz: the slice [0.5, 1.6] runs past the audio and is cut at its end.
    PellamVoiceRenderProbe::cut(*r, {{1, "Touch after."}, 0.5, 1.6}, analysis, pcm, 1000);
    // The slice starts at sample 500 and the audio ends at 1000, so 500 samples remain of the 1100
    // asked for.
    EXPECT_EQ(PellamVoiceRenderProbe::collected(*r, 1), 500u);
    // Times count from the slice's start. "straddles", 0.3 to 0.7, is clipped to 0 to 0.2. "past",
    // 0.9 to 1.5, becomes 0.4 to 1.0: words are clipped to the slice and not to the audio, which
    // gives only 0.5 s here. "touch" and "beyond" merely meet an edge and are dropped.
    const std::vector<SpeechWordTime> expected{
        {"straddles", 0, 0.2}, {"inside", 0.2, 0.3}, {"past", 0.4, 1.0}};
    const std::vector<SpeechWordTime> words = PellamVoiceRenderProbe::words(*r, 1);
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].text, expected[i].text);
        // Differences such as 0.7 - 0.5 are not exact in binary, so the times are compared with a
        // tiny tolerance.
        EXPECT_NEAR(words[i].start, expected[i].start, 1e-12) << words[i].text;
        EXPECT_NEAR(words[i].end, expected[i].end, 1e-12) << words[i].text;
    }
}

TEST_F(PellamVoiceRenderTest, AStoredSliceEndingPastTheAudioIsCutAtItsLastSample) {
    plan({"Over the end."}, {{{0, "Over the end."}}}, false, false);
    // With an analysis already stored, process uses its slices as they are. This one runs from
    // 0.25 to 99 s over 1 s of audio.
    recovery_->value.batches[0].analysis =
        PellamVoiceCheckpoint::Analysis{{}, {PellamVoiceSplit::Slice{{0, "Over the end."}, 0.25, 99}}};
    auto r = render();
    r->process(0, audio("batch-0", 1.0), resultWith(std::nullopt));
    expectLineFile(outputFile(0), 0.75);
    // The saved duration is counted in samples: 24000 - 6000 = 18000, and 18000 / 24000 is exactly
    // 0.75. Only the encoded file needs a tolerance.
    EXPECT_EQ(recovery_->value.outputs.at(0).duration, 0.75);
}

// Which words a batch is split by, and whether the device transcribes it.
TEST_F(PellamVoiceRenderTest, TheWordSourceFollowsTheVoiceThePartsAndTheSubtitles) {
    // The rows amount to this rule: a cloned voice is transcribed when the batch has two parts or
    // subtitles are wanted, even if the service sent timings. A preset voice is transcribed only
    // when subtitles are wanted and timings are missing. In the other rows the service's words are
    // used if there are any.
    struct Case {
        const char* name;
        bool cloned;
        bool twoParts;
        bool subtitles;
        bool serviceWords;
        bool transcribed;
    } const cases[] = {
        {"cloned, two parts", true, true, false, true, true},
        {"cloned, one part, subtitles", true, false, true, true, true},
        {"cloned, one part, no subtitles, no timings", true, false, false, false, false},
        {"cloned, one part, no subtitles, timings", true, false, false, true, false},
        {"preset, two parts, no subtitles", false, true, false, true, false},
        {"preset, subtitles, timings", false, false, true, true, false},
        {"preset, subtitles, no timings", false, false, true, false, true},
        {"preset, no subtitles, no timings", false, false, false, false, false},
    };
    const std::string a = "Boats come in early.", b = "Gulls circle above.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.twoParts ? a + "\n" + b : a;
        if (c.twoParts)
            plan({a, b}, {{{0, a}, {1, b}}}, c.cloned, c.subtitles);
        else
            plan({a}, {{{0, a}}}, c.cloned, c.subtitles);
        // With two parts the words lie in 0.1 to 0.9 and 1.1 to 1.9, which leaves a pause around
        // 1.0 s between the lines.
        JSONValue::Array words = *serviceWords(a, 0.1, c.twoParts ? 0.9 : 1.9).arrayValue();
        // Held in a named variable because both iterators of the insert below must come from the
        // same array.
        const JSONValue second = serviceWords(b, 1.1, 1.9);
        if (c.twoParts) words.insert(words.end(), second.arrayValue()->begin(), second.arrayValue()->end());
        const JSONValue service(words);
        // The device hears the same words a little later than the service times them.
        transcribed_ = timedWords(service);
        // The shift of 0.05 s shows which source was used: the first word starts at 0.15 if the
        // device heard it and at 0.1 if the service timed it.
        for (TimedWord& w : transcribed_) w.start += 0.05, w.end += 0.05;
        transcriptions_ = localeLookups_ = 0;
        auto r = render();
        r->process(0, audio("batch", 2.0), resultWith(c.serviceWords ? std::optional(service) : std::nullopt));

        EXPECT_EQ(transcriptions_, c.transcribed ? 1 : 0);
        EXPECT_EQ(localeLookups_, c.transcribed ? 1 : 0);
        // An analysis is stored for a batch without words too; it then holds a single slice.
        const PellamVoiceCheckpoint::Analysis& analysis = *recovery_->value.batches[0].analysis;
        if (c.transcribed) {
            ASSERT_FALSE(analysis.words.empty());
            EXPECT_DOUBLE_EQ(analysis.words[0].start, 0.15);
        } else if (c.serviceWords) {
            ASSERT_FALSE(analysis.words.empty());
            EXPECT_DOUBLE_EQ(analysis.words[0].start, 0.1);
        } else {
            EXPECT_TRUE(analysis.words.empty());
        }
        EXPECT_EQ(recovery_->value.outputs.size(), c.twoParts ? 2u : 1u);
        EXPECT_EQ(saved(".batches[0].analysis.slices | length"), c.twoParts ? "2" : "1");
    }
}

TEST_F(PellamVoiceRenderTest, ASavedAnalysisIsReusedAndAFinishedBatchIsNotEvenDecoded) {
    const std::string a = "Boats come in early.", b = "Gulls circle above.";
    // Cloning with two parts in batch 0 makes a transcription necessary, so the counter shows
    // whether it is repeated. Batch 1 is planned but not processed in this test.
    plan({a, b, "The last line."}, {{{0, a}, {1, b}}, {{2, "The last line."}}}, true, false);
    JSONValue::Array words = *serviceWords(a, 0.1, 0.9).arrayValue();
    const JSONValue second = serviceWords(b, 1.1, 1.9);
    words.insert(words.end(), second.arrayValue()->begin(), second.arrayValue()->end());
    transcribed_ = timedWords(words);
    const fs::path batch = audio("batch-0", 2.0);
    render()->process(0, batch, resultWith(std::nullopt));
    EXPECT_EQ(transcriptions_, 1);
    EXPECT_EQ(saved(".batches[0].analysis.words | length"), "7");
    // Taken before the second pass: the first line ends here and the second begins, so the second
    // line must last 2.0 - cut.
    const double cut = recovery_->value.batches[0].analysis->slices[0].end;

    // The next pass lost line 1's file: only the decoding is repeated, then that line is cut again.
    fs::remove(outputFile(1));
    // The file had to be removed first, because outputFile finds its path through this very entry.
    recovery_->value.outputs.erase(1);
    // A new render has no samples or words of its own, so whatever is reused must come from the
    // checkpoint.
    auto again = render();
    again->process(0, batch, resultWith(std::nullopt));
    EXPECT_EQ(transcriptions_, 1);
    EXPECT_EQ(localeLookups_, 1);
    expectLineFile(outputFile(1), 2.0 - cut);
    // The old file is gone, so the name is free again and gets no number.
    EXPECT_EQ(outputFile(1), folder_ / "Gulls circle above.m4a");

    // Every line of batch 0 is done: its file is not even opened.
    fs::remove(batch);
    EXPECT_NO_THROW(again->process(0, batch, resultWith(std::nullopt)));
    EXPECT_EQ(recovery_->value.outputs.size(), 2u);
}

TEST_F(PellamVoiceRenderTest, FileNamesComeFromTheLineTextAndAreNeverTakenTwice) {
    plan({"Same words here.", "Same words here.", "?!", "…"}, {{{0, "Same words here."}}, {{1, "Same words here."}},
                                                          {{2, "?!"}}, {{3, "…"}}},
         false, true);
    auto r = render();
    r->process(0, audio("b0", 1.0), resultWith(serviceWords("Same words here.", 0.1, 0.9)));
    r->process(1, audio("b1", 1.0), resultWith(serviceWords("Same words here.", 0.1, 0.9)));
    // Punctuation only, subtitles wanted, nothing heard: written without words, no failure.
    r->process(2, audio("b2", 1.0), resultWith(std::nullopt));
    r->process(3, audio("b3", 1.0), resultWith(std::nullopt));
    // Only batches 2 and 3 lack timings; the first two bring the service's words and add nothing
    // to the count.
    EXPECT_EQ(transcriptions_, 2) << "subtitles without timings are transcribed";
    EXPECT_EQ(outputFile(0).filename(), "Same words here.m4a");
    EXPECT_EQ(outputFile(1).filename(), "Same words here 2.m4a");
    // A text that leaves nothing usable for a name falls back to "Voiceover", and the fallback is
    // numbered like any other name.
    EXPECT_EQ(outputFile(2).filename(), "Voiceover.m4a");
    EXPECT_EQ(outputFile(3).filename(), "Voiceover 2.m4a");
    EXPECT_TRUE(recovery_->value.outputs.at(2).words.empty());
    for (std::int64_t line = 0; line < 4; ++line) expectLineFile(outputFile(line), 1.0);
    // The record keeps URLs, so blanks in the names appear as %20 there while the files on disk
    // have plain blanks.
    EXPECT_EQ(saved("[.outputs[].url | split(\"/\") | last]"),
              R"(["Same%20words%20here.m4a","Same%20words%20here%202.m4a","Voiceover.m4a","Voiceover%202.m4a"])");
}

TEST_F(PellamVoiceRenderTest, SpokenOutputsNeedEveryLine) {
    plan({"First.", "Second."}, {{{0, "First."}}, {{1, "Second."}}}, false, false);
    auto r = render();
    // The last batch is processed first: batches may come in any order as long as each line gets
    // its parts.
    r->process(1, audio("b1", 1.0), resultWith(std::nullopt));
    try {
        (void)r->spokenOutputs();
        FAIL() << "a missing line was not noticed";
    } catch (const AIToolError& error) {
        EXPECT_STREQ(error.what(),
                     "Local recovery finished for the available audio. Generate only not_generated batches with "
                     "resume and generate_missing=true to complete the narration.");
    }
    r->process(0, audio("b0", 0.5), resultWith(std::nullopt));
    const std::vector<AISpeechSynthesis::Output> spoken = r->spokenOutputs();
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[0].url.filename(), "First.m4a");
    EXPECT_EQ(spoken[1].url.filename(), "Second.m4a");
    EXPECT_EQ(spoken[0].duration, 0.5);
}

// Every failure ends the call with its stage and leaves what was saved before.
TEST_F(PellamVoiceRenderTest, FailuresCarryTheirStageAndText) {
    const std::string a = "Boats come in early.", b = "Gulls circle above.";
    // The stage tells what the words were needed for. The same "deaf" error counts as localSplit
    // when two lines must be separated and as subtitleAlignment when a single line only wants
    // subtitles.
    struct Case {
        const char* name;
        // Runs after plan and audio but before render, so it can alter the batch file, the request
        // or the checkpoint that the render is about to receive.
        std::function<void(PellamVoiceRenderTest&)> arrange;
        bool twoParts;
        bool cloned;
        bool subtitles;
        std::optional<Stage> stage;  // none: the error is not a processing error
        std::string text;            // the start of the error's text
    } const cases[] = {
        {"undecodable batch file", [](PellamVoiceRenderTest& t) { writeText(t.batch_, "not audio"); }, false, false,
         false, Stage::localSplit, ""},
        {"locale refused, one part", [](PellamVoiceRenderTest& t) { t.localeError_ = "no model"; }, false, true, true,
         Stage::subtitleAlignment, "no model"},
        {"transcription fails, two parts", [](PellamVoiceRenderTest& t) { t.transcribeError_ = "deaf"; }, true, true,
         false, Stage::localSplit, "deaf"},
        {"transcription fails, one part", [](PellamVoiceRenderTest& t) { t.transcribeError_ = "deaf"; }, false, true,
         true, Stage::subtitleAlignment, "deaf"},
        {"nothing to split two parts by", [](PellamVoiceRenderTest&) {}, true, false, false, Stage::localSplit,
         "Orvik could not align the cloned speech with the lines."},
        {"subtitle words do not fit the line",
         [](PellamVoiceRenderTest& t) { t.transcribed_ = {{"x", 0.1, 0.2, std::nullopt}}; }, false, false, true,
         Stage::subtitleAlignment,
         "The audio for line 0 is complete, but its subtitle words could not be aligned. Recover the existing audio; "
         "do not generate it again."},
        {"folder cannot be made",
         [](PellamVoiceRenderTest& t) {
             // "plain" is an ordinary file, so no folder can be created beneath it.
             writeText(t.scratch_.root() / "plain", "");
             t.input_.folder = t.scratch_.root() / "plain" / "Voice overs";
         },
         false, false, false, Stage::fileWrite, "The voice-over folder"},
        {"a line with no samples",
         [](PellamVoiceRenderTest& t) {
             // Start and end are equal, so the slice yields no samples. The line still counts as
             // complete and fails only when it is to be written.
             t.recovery_->value.batches[0].analysis =
                 PellamVoiceCheckpoint::Analysis{{}, {PellamVoiceSplit::Slice{{0, "Boats come in early."}, 0.5, 0.5}}};
         },
         false, false, false, Stage::fileWrite, "The voiceover came out empty."},
        {"checkpoint cannot be saved",
         [](PellamVoiceRenderTest& t) {
             // The record's parent is an ordinary file here, so saving the checkpoint fails
             // whatever its content is.
             writeText(t.scratch_.root() / "blocker", "");
             t.recovery_->file = t.scratch_.root() / "blocker" / PellamVoiceCheckpoint::fileName;
         },
         false, false, false, Stage::checkpoint, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.twoParts)
            plan({a, b}, {{{0, a}, {1, b}}}, c.cloned, c.subtitles);
        else
            plan({a}, {{{0, a}}}, c.cloned, c.subtitles);
        // The fixture is shared by the rows, so answers and errors arranged for one row must be
        // cleared before the next. The audio is made anew as well, because the first row
        // overwrites it with text.
        transcribed_.clear();
        transcribeError_ = localeError_ = std::nullopt;
        batch_ = audio("batch", 2.0);
        c.arrange(*this);
        auto r = render();
        try {
            r->process(0, batch_, resultWith(std::nullopt));
            ADD_FAILURE() << "no failure";
        } catch (const PellamVoiceProcessingError& error) {
            ASSERT_TRUE(c.stage);
            EXPECT_EQ(error.stage, *c.stage);
            // rfind with position 0 tests whether the message starts with the text. An empty text
            // accepts any message, for rows whose wording comes from elsewhere.
            EXPECT_EQ(std::string(error.what()).rfind(c.text, 0), 0u) << error.what();
            // The original exception travels along with the stage, so its cause is not lost.
            EXPECT_TRUE(error.underlying);
        }
        EXPECT_TRUE(recovery_->value.outputs.empty());
        EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty());
        // Some rows fail before the folder exists. With the error code the iterator is then simply
        // at its end, and the loop finds nothing.
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(input_.folder, missing))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

TEST_F(PellamVoiceRenderTest, AStoppedRenderThrowsTheCancellation) {
    plan({"One line."}, {{{0, "One line."}}}, false, false);
    std::stop_source stop;
    // The stop is requested before the render exists, so process meets it at its first check.
    stop.request_stop();
    auto r = render(stop.get_token());
    EXPECT_THROW(r->process(0, audio("b0", 1.0), resultWith(std::nullopt)), PellamVoiceCancelled);
    EXPECT_FALSE(fs::exists(file_)) << "nothing was saved";
}

// On a worker, the name is chosen on the main thread; a stop while that hop waits gives up
// cleanly, and the late main-thread step then touches nothing.
TEST_F(PellamVoiceRenderTest, AWorkerChoosesNamesOnTheMainThreadAndAStopWhileWaitingHoldsNone) {
    eventLoop();
    plan({"On a worker."}, {{{0, "On a worker."}}}, false, false);
    const fs::path batch = audio("b0", 1.0);
    {
        // The inner block destroys this render before the plan below replaces the recovery it
        // works on.
        auto r = render();
        std::exception_ptr failure;
        // This flag alone is read while the worker runs, so it must be atomic. The exception
        // pointer is read only after join, which orders the two threads.
        std::atomic<bool> finished = false;
        std::thread worker([&] {
            try {
                r->process(0, batch, resultWith(std::nullopt));
            } catch (...) {
                failure = std::current_exception();
            }
            // Set after the handler, so a failing worker also ends the event loop below.
            finished = true;
        });
        // The worker waits for a step that runs on this thread, so events must be processed while
        // it works; joining at once would leave both waiting for each other.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!finished && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
        worker.join();
        EXPECT_FALSE(failure);
        expectLineFile(outputFile(0), 1.0);
    }
    // Runs whatever is still queued for the main thread before the names in use are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty());

    plan({"On a worker."}, {{{0, "On a worker."}}}, false, false);
    // The first run left the folder behind. It must be gone, because its reappearance is the sign
    // that the second worker has got as far as asking for a name.
    fs::remove_all(folder_);
    std::stop_source stop;
    auto r = render(stop.get_token());
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            r->process(0, batch, resultWith(std::nullopt));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The folder is made just before the name is asked for; the main thread does not answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only sleeps and does not process events, so the worker's request stays unanswered.
    while (!fs::exists(folder_) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives the worker time to get from making the folder to waiting for the name.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
    // This returns although the request was not answered, which shows that the stop itself ends
    // the wait.
    worker.join();
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), PellamVoiceCancelled);
    // The abandoned step is still queued and runs now, after the worker has gone. It must notice
    // that and reserve nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty()) << "the abandoned step chose no name";
    EXPECT_TRUE(fs::is_empty(folder_));
    EXPECT_TRUE(recovery_->value.outputs.empty());
}

}  // namespace
}  // namespace testing
}  // namespace tavlen
