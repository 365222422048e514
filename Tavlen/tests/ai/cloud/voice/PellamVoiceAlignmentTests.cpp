// Cloned speech cut back into lines on the device: the locale check against the installed
// PocketSphinx model, real eSpeak NG speech transcribed with the command line's recogniser as
// judge, and line files judged by ffprobe.
#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/subtitles/transcription/SphinxCommandLineJudge.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed afterwards.
struct Scratch {
    Scratch() {
        // The name is a local array because mkdtemp replaces the X characters in place; a string
        // literal could not be written to.
        char name[] = "/tmp/orvik-valign-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Scratch() {
        // With an error_code, remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Points the user's temporary folder (TMPDIR) somewhere else for one test.
struct TemporaryFolderAt {
    explicit TemporaryFolderAt(const fs::path& folder) {
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // may no longer hold it afterwards. The environment belongs to the whole process, so tests
        // create this object before they start threads.
        if (const char* old = std::getenv("TMPDIR")) previous = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt() {
        if (previous) ::setenv("TMPDIR", previous->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    // Empty means TMPDIR was not set at all. The destructor then unsets it, which is not the same
    // as leaving it set to an empty text.
    std::optional<std::string> previous;
};

// Looks only at the direct children of root and throws if root does not exist. The prefix has to
// stay the one transcribeVoiceFile uses: with another, the checks for an empty result would pass
// without looking at anything, and only the test with two calls at once would notice.
std::vector<fs::path> alignFolders(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().starts_with("Tavlen-voice-align-")) found.push_back(entry.path());
    return found;
}

bool englishModelInstalled() { return !PocketSphinxEngine().installedLocales().empty(); }

// An engine that knows the given installed locales and nothing else; it never analyses.
class ListedEngine : public SpeechEngine {
public:
    explicit ListedEngine(std::vector<std::string> installed) : installed_(std::move(installed)) {}
    std::vector<std::string> installedLocales() override { return installed_; }
    // The match is loose, on the first two characters and by case. "eng" and "en/../x" would both
    // find "en-US" here, so their refusal in the locale tests has to come from
    // voiceTranscriptionLocale itself.
    std::optional<std::string> supportedLocale(const std::string& id) override {
        for (const auto& l : installed_)
            if (l.substr(0, 2) == id.substr(0, 2)) return l;
        return std::nullopt;
    }
    AssetStatus status(const std::string&) override { return AssetStatus::unsupported; }
    void reserve(const std::string&) override {}
    void releaseReservation(const std::string&) override {}
    std::unique_ptr<SpeechInstallation> installationRequest(const std::string&) override { return nullptr; }
    // Throws a type that refusalOf does not catch, so a locale check that tried to open an
    // analysis would fail its test.
    std::unique_ptr<SpeechAnalysis> openAnalysis(const std::string&, const std::string&) override {
        throw std::runtime_error("no analysis here");
    }

private:
    std::vector<std::string> installed_;
};

// Returns the refusal's text, or an empty string when the locale was accepted. Each refusal must
// also carry details that are present but an empty object.
std::string refusalOf(const std::string& identifier, SpeechEngine& engine) {
    try {
        voiceTranscriptionLocale(identifier, engine);
    } catch (const AIToolError& e) {
        EXPECT_TRUE(e.details && e.details->isObject() && e.details->objectValue()->empty()) << identifier;
        return e.what();
    }
    return {};
}

// Each inner list is one batch and each number in it the line that a part belongs to. Repeating a
// number, as in {0, 0}, makes one line that was cut into two pieces.
PellamVoicePlan planOf(const std::string& kind, const std::vector<std::vector<std::int64_t>>& batches) {
    PellamVoicePlan plan;
    plan.model.id = "m";
    plan.model.kind = kind;
    for (const auto& lines : batches) {
        PellamVoicePlan::Batch batch;
        for (std::int64_t line : lines) batch.speech.parts.push_back({line, "Line " + std::to_string(line) + "."});
        plan.batches.push_back(batch);
    }
    return plan;
}

TEST(NeedsVoiceTranscription, OnlyACloneWithABatchOfSeveralLinesIsSplitByTranscription) {
    struct Case {
        const char* what;
        PellamVoicePlan plan;
        bool needs;
    };
    // What counts is the number of parts in a batch, not of different lines: {0, 0} needs
    // splitting for a clone just as {1, 2} does. For a preset voice even {0, 1} does not.
    const std::vector<Case> cases{
        {"clone, one line a batch", planOf("voice_clone", {{0}, {1}, {2}}), false},
        {"clone, one batch of two lines", planOf("voice_clone", {{0}, {1, 2}}), true},
        {"clone, one line cut into two pieces", planOf("voice_clone", {{0, 0}}), true},
        {"preset voice", planOf("voice", {{0}, {1}}), false},
        {"preset voice whose batch had several parts", planOf("voice", {{0, 1}}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(needsVoiceTranscription(c.plan), c.needs) << c.what;
}

TEST(VoiceTranscriptionLocale, EnglishTagsGetTheInstalledUSModelAndOthersAreRefusedWithTheRecoveryAdvice) {
    ListedEngine english({"en-US"});
    // Case, an underscore as separator, and script or region parts make no difference as long as
    // the language is "en". The answer is the installed tag, not the one asked for.
    for (const char* tag : {"en", "en-US", "en-GB", "EN", "en_au", "en-Latn-IN"})
        EXPECT_EQ(voiceTranscriptionLocale(tag, english), "en-US") << tag;

    ListedEngine none({});
    // The two endings tell apart a language that can never work here and an English tag whose
    // model could still be installed. Both follow the tag directly, so they bring their own
    // punctuation.
    const std::string otherLanguage = ", and its only on-device speech model is PocketSphinx's US English one.";
    const std::string modelMissing =
        ": PocketSphinx's US English model, which is not installed (the pocketsphinx-en-us package).";
    struct Refused {
        std::string tag;
        SpeechEngine* engine;
        std::string why;
    };
    const std::vector<Refused> refused{{"zh-Hans", &english, otherLanguage}, {"pt-PT", &english, otherLanguage},
                                       {"fr", &english, otherLanguage},      {"", &english, otherLanguage},
                                       {"eng", &english, otherLanguage},     {"e n", &english, otherLanguage},
                                       {"en/../x", &english, otherLanguage}, {"en-US", &none, modelMissing},
                                       {"en-GB", &none, modelMissing}};
    for (const Refused& c : refused) {
        const std::string message = refusalOf(c.tag, *c.engine);
        ASSERT_FALSE(message.empty()) << c.tag << " was accepted";
        EXPECT_EQ(message, "Splitting several cloned lines needs this computer's speech transcription model for " +
                               c.tag + c.why +
                               " For a failed voiceover, keep its recovery_file and existing audio; do not generate "
                               "it again.");
        EXPECT_EQ(message.find("Mac"), std::string::npos) << message;
    }
    // An oversized tag is refused, and quoted elided.
    const std::string message = refusalOf("en-" + std::string(500, 'x'), english);
    EXPECT_NE(message.find("recovery_file"), std::string::npos);
    // The tag alone is 503 characters long, so a message below 400 cannot be quoting it whole.
    EXPECT_LT(message.size(), 400u);
}

TEST(VoiceTranscriptionLocale, TheSystemEngineAcceptsBritishEnglish) {
    ORVIK_REQUIRE_JUDGE(englishModelInstalled(), "the pocketsphinx-en-us model");
    EXPECT_EQ(voiceTranscriptionLocale("en-GB"), "en-US");
    EXPECT_EQ(SpeechModelLeases::shared().count("en-US"), 0);  // the check only looks
}

TEST(VoiceLineWords, WordsAreKeptInsideTheLine) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<TimedWord> in;
        double duration;
        std::vector<TimedWord> out;
    };
    // In the first row the line lasts 2.0 s: "two" is cut from 2.2 to 2.0, and "three", starting
    // at 2.5, is dropped. A word starting exactly at the end is dropped too, as nothing of it
    // would remain. The optional last value is carried over unchanged.
    const std::vector<Case> cases{
        {"the end cut, a word past the end dropped",
         {{"one", 0.0, 0.8, 0.9}, {"two", 1.0, 2.2, std::nullopt}, {"three", 2.5, 3.0, 0.4}},
         2.0,
         {{"one", 0.0, 0.8, 0.9}, {"two", 1.0, 2.0, std::nullopt}}},
        {"a negative start raised to 0", {{"early", -0.3, 0.5, std::nullopt}}, 2.0, {{"early", 0.0, 0.5, std::nullopt}}},
        {"a word starting at the end dropped", {{"late", 2.0, 2.4, std::nullopt}}, 2.0, {}},
        {"a start that is no number dropped, an end that is none ends with the line",
         {{"a", nan, 1.0, std::nullopt}, {"b", 0.5, nan, std::nullopt}},
         2.0,
         {{"b", 0.5, 2.0, std::nullopt}}},
    };
    for (const Case& c : cases) EXPECT_EQ(voiceLineWords(c.in, c.duration), c.out) << c.what;
}

nlohmann::json probe(const fs::path& file) {
    const auto r = mediatest::runTool({"ffprobe", "-v", "error", "-print_format", "json", "-show_format",
                                       "-show_streams", file.string()});
    EXPECT_EQ(r.exitCode, 0);
    // Parsing without exceptions gives a discarded value for malformed output, which is why the
    // caller first asserts that it holds an object.
    return nlohmann::json::parse(r.out, nullptr, false);
}

// ffprobe writes bit rates and durations as JSON strings, so they are parsed from text. The
// classic locale keeps the point as decimal sign whatever the machine's settings, and text that is
// no number gives 0.
double number(const nlohmann::json& value) {
    double out = 0;
    std::istringstream in(value.get<std::string>());
    in.imbue(std::locale::classic());
    in >> out;
    return out;
}

TEST(WriteVoiceLine, ALineIsMonoAACAt64kInAnM4AWithItsWordsInsideIt) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    Scratch scratch;
    const double rate = 24000;
    // A tone in steady noise: a plain tone would code in a fraction of the rate.
    std::minstd_rand draw(11);
    // The generator's fixed seed gives the same samples on every run. Tone and noise together peak
    // at 0.4, well inside full scale, so nothing is clipped.
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> samples(static_cast<std::size_t>(rate * 1.5));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220 * static_cast<double>(i) / rate)) + noise(draw);
    const fs::path file = scratch.path / "line-1.m4a";
    // The 36000 samples at 24000 Hz last 1.5 s. "hello" therefore has its start raised from -0.1
    // to 0, "there" is cut from 1.9 to 1.5, and "again", starting at 1.6, is dropped, which leaves
    // two words.
    const std::vector<TimedWord> words{{"hello", -0.1, 0.6, 0.8}, {"there", 0.7, 1.9, std::nullopt},
                                       {"again", 1.6, 2.1, std::nullopt}};

    const AISpeechSynthesis::Output out = writeVoiceLine(samples, rate, words, file);

    EXPECT_EQ(out.url, file);
    EXPECT_NEAR(out.duration, 1.5, 1e-9);
    ASSERT_EQ(out.words.size(), 2u);
    for (const TimedWord& w : out.words) {
        EXPECT_GE(w.start, 0);
        EXPECT_LE(w.end, out.duration);
    }
    EXPECT_EQ(out.words[0], (TimedWord{"hello", 0.0, 0.6, 0.8}));
    EXPECT_EQ(out.words[1], (TimedWord{"there", 0.7, 1.5, std::nullopt}));

    const nlohmann::json facts = probe(file);
    ASSERT_TRUE(facts.is_object());
    ASSERT_EQ(facts["streams"].size(), 1u);
    const auto& stream = facts["streams"][0];
    EXPECT_EQ(stream["codec_name"], "aac");
    EXPECT_EQ(stream["channels"], 1);
    EXPECT_EQ(stream["sample_rate"], "24000");
    // The encoder's own rate control lands near its target.
    EXPECT_NEAR(number(stream["bit_rate"]), 64000, 12000);
    // ffprobe names the whole family of formats its demuxer handles in one comma-separated text,
    // so "m4a" is searched for and not compared.
    EXPECT_NE(facts["format"]["format_name"].get<std::string>().find("m4a"), std::string::npos);
    // AAC is coded in frames of 1024 samples, about 0.043 s at this rate, so the margin of 0.05 s
    // allows for the padding of roughly one frame.
    EXPECT_NEAR(number(facts["format"]["duration"]), out.duration, 0.05);
}

TEST(WriteVoiceLine, NoSamplesOrNoRateIsAnEmptyVoiceoverAndWritesNothing) {
    Scratch scratch;
    const fs::path file = scratch.path / "line.m4a";
    struct Case {
        std::vector<float> samples;
        double rate;
    };
    // The rows are no samples at a good rate, samples at rate zero, and a sample at a negative
    // rate. Each would leave the line without a usable duration.
    for (const Case& c : std::vector<Case>{{{}, 24000}, {{0.1f, 0.2f}, 0}, {{0.1f}, -5}}) {
        try {
            writeVoiceLine(c.samples, c.rate, {}, file);
            ADD_FAILURE() << "written";
        } catch (const AIToolError& e) {
            EXPECT_STREQ(e.what(), "The voiceover came out empty.");
        }
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(DecodeVoiceFile, AMonoFileKeepsItsRateAndAMissingOrEmptyOneIsRefused) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    Scratch scratch;
    const fs::path mono = scratch.path / "batch-0.wav";
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                  "sine=frequency=300:sample_rate=24000:duration=0.5", "-c:a", "pcm_s16le",
                                  mono.string()})
                  .exitCode,
              0);
    // Half a second at 24000 Hz is 12000 samples, so an exact count shows that the file was
    // neither resampled nor padded.
    const PellamVoiceAudio::PCM pcm = decodeVoiceFile(mono);
    EXPECT_EQ(pcm.sampleRate, 24000);
    EXPECT_EQ(pcm.samples.size(), 12000u);

    const fs::path empty = scratch.path / "batch-1.wav";
    // Asking for zero audio frames gives a file that exists and can be opened but holds no sound.
    // Its refusal is an AIToolFailure, unlike the decoder's error for a path that is no file.
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                  "anullsrc=r=24000:cl=mono", "-frames:a", "0", "-c:a", "pcm_s16le", empty.string()})
                  .exitCode,
              0);
    EXPECT_THROW(decodeVoiceFile(empty), AIToolFailure);
    // What is no file reaches the caller as the decoder's own error, word for word.
    for (const fs::path& bad : {scratch.path / "absent.wav", scratch.path}) {
        // The same path is decoded twice, once directly and once through decodeVoiceFile, and the
        // two error texts are compared. This way the test does not depend on the decoder's
        // wording.
        std::string direct, queued;
        try {
            PellamVoiceAudio::decode(bad);
        } catch (const platform::media::MediaReadError& e) {
            direct = e.what();
        }
        try {
            decodeVoiceFile(bad);
        } catch (const platform::media::MediaReadError& e) {
            queued = e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << bad << ": not the decoder's error: " << e.what();
        }
        // Without this check, two calls that both failed to throw would leave two empty strings,
        // and the comparison below would pass.
        EXPECT_FALSE(direct.empty()) << bad;
        EXPECT_EQ(queued, direct) << bad;
    }
}

// ---- transcription of real speech ----

const std::vector<std::string>& threeLines() {
    static const std::vector<std::string> lines{"The morning train was late again", "We waited on the platform",
                                                "Then we walked down to the river"};
    return lines;
}

// The batch's prompt (the lines joined with line feeds) spoken by eSpeak NG, as a cloned
// voice's batch file would hold it.
fs::path spokenBatch(const fs::path& folder) {
    std::string prompt;
    // Each line gets its full stop here, and a line feed goes before every line but the first:
    // "The morning train was late again.", then "We waited on the platform." and so on.
    for (const auto& line : threeLines()) prompt += (prompt.empty() ? "" : "\n") + line + ".";
    const fs::path wav = folder / "batch-0.wav";
    // The ASSERT macros return without a value and so cannot be used in a helper that returns a
    // path. A failure is recorded here and the path is returned all the same.
    EXPECT_EQ(mediatest::runTool({"espeak-ng", "-v", "en-us", "-s", "140", "-w", wav.string(), prompt}).exitCode, 0);
    return wav;
}

// pocketsphinx_continuous over the file at 16 kHz: the judge of the words.
std::vector<std::string> commandLineWords(const fs::path& wav, const fs::path& folder) {
    // The output is bare 16-bit mono samples without a header, so the rate must be fixed on the
    // command line: nothing in the file tells a reader what it is.
    const fs::path raw = folder / "judge.raw";
    EXPECT_EQ(mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.string(), "-ac", "1", "-ar",
                                  "16000", "-f", "s16le", raw.string()})
                  .exitCode,
              0);
    std::vector<std::string> words;
    for (const auto& w : orviktest::sphinxWords(raw)) words.push_back(w.word);
    return words;
}

bool haveSpeechJudges() {
    return orviktest::toolOnPath("espeak-ng") && orviktest::toolOnPath("pocketsphinx_continuous") &&
           orviktest::toolOnPath("ffmpeg");
}

TEST(TranscribeVoiceFile, ThreeSpokenLinesGiveTheirWordsInOrderAndLeaveNoFolder) {
    ORVIK_REQUIRE_JUDGE(haveSpeechJudges(), "espeak-ng, pocketsphinx_continuous and ffmpeg");
    ORVIK_REQUIRE_JUDGE(englishModelInstalled(), "the pocketsphinx-en-us model");
    Scratch scratch;
    const fs::path wav = spokenBatch(scratch.path);
    // The temporary folder gets a directory of its own that exists before the call. What
    // alignFolders finds in it afterwards can then only have been left by this test.
    const fs::path temporary = scratch.path / "tmp";
    fs::create_directories(temporary);
    TemporaryFolderAt at(temporary);

    const std::vector<TimedWord> words = transcribeVoiceFile(wav, voiceTranscriptionLocale("en-US"));

    ASSERT_FALSE(words.empty());
    const PellamVoiceAudio::PCM pcm = decodeVoiceFile(wav);
    const double duration = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
    std::vector<std::string> heard;
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_LE(words[i].start, words[i].end) << words[i].text;
        EXPECT_GE(words[i].start, 0);
        // A word may end up to 0.05 s past the decoded length, since the recogniser's times need
        // not fall exactly on the last sample.
        EXPECT_LE(words[i].end, duration + 0.05);
        if (i > 0) {
            EXPECT_GE(words[i].start, words[i - 1].start) << "out of order at " << words[i].text;
        }
        heard.push_back(orviktest::plainWord(words[i].text));
    }
    // The command line's recogniser hears the same words in the same order.
    const std::vector<std::string> judged = commandLineWords(wav, scratch.path);
    // This asks for at least nine tenths of the judge's words in the same order, in whole numbers:
    // with 20 judged words, 18 must be shared. Both sides need not agree on every word.
    EXPECT_GE(orviktest::commonInOrder(heard, judged) * 10, judged.size() * 9) << ::testing::PrintToString(heard) << " vs "
                                                                   << ::testing::PrintToString(judged);
    // The three lines are heard, the first from near the start and the last up to near the end
    // (eSpeak NG's voice is too far from the model's speakers to judge by the script's words).
    EXPECT_LT(words.front().start, duration / 3);
    EXPECT_GT(words.back().end, duration * 2 / 3);
    EXPECT_TRUE(alignFolders(temporary).empty());
    EXPECT_EQ(SpeechModelLeases::shared().count("en-US"), 0);
}

TEST(TranscribeVoiceFile, TwoAtOnceUseTwoFoldersAndAStoppedOneEndsCancelled) {
    ORVIK_REQUIRE_JUDGE(haveSpeechJudges(), "espeak-ng, pocketsphinx_continuous and ffmpeg");
    ORVIK_REQUIRE_JUDGE(englishModelInstalled(), "the pocketsphinx-en-us model");
    Scratch scratch;
    const fs::path wav = spokenBatch(scratch.path);
    const fs::path temporary = scratch.path / "tmp";
    fs::create_directories(temporary);
    TemporaryFolderAt at(temporary);

    // Each call's folder is its own: watched while both run, none is left after.
    std::atomic<bool> running{true};
    // A plain number is enough although another thread writes it: only the watcher touches it
    // while running, and it is read after that thread has been joined.
    std::size_t mostAtOnce = 0;
    std::thread watch([&] {
        while (running) {
            mostAtOnce = std::max(mostAtOnce, alignFolders(temporary).size());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<TimedWord> a, b;
    std::thread first([&] { a = transcribeVoiceFile(wav, "en-US"); });
    std::thread second([&] { b = transcribeVoiceFile(wav, "en-US"); });
    first.join();
    second.join();
    // The flag is cleared only after both transcriptions have ended and before the watcher is
    // joined. Joining first would wait forever, as the watcher's loop ends on nothing else.
    running = false;
    watch.join();
    // Both calls read the same file, so equal words show that running side by side did not mix up
    // their results.
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.empty());
    // The watcher only samples every 2 ms and can miss the moment when both folders exist, so one
    // is accepted as well. Seeing at least one proves that the prefix and the folder being watched
    // are right.
    EXPECT_LE(mostAtOnce, 2u);
    EXPECT_GE(mostAtOnce, 1u);
    EXPECT_TRUE(alignFolders(temporary).empty());

    // Stopped before the recogniser starts: the cancellation, no folder, no lease.
    auto stopped = std::make_shared<VoiceTranscriptionStop>();
    // The stop comes before the call is made, so the call must notice a request that is already
    // there and not only one that arrives later.
    stopped->stop();
    EXPECT_THROW(transcribeVoiceFile(wav, "en-US", stopped), AudioWindowReader::CancellationError);
    // Stopped while it runs.
    auto stop = std::make_shared<VoiceTranscriptionStop>();
    std::thread stopper([stop] {
        // The delay relies on the transcription taking longer than 150 ms. If it finished sooner,
        // nothing would be thrown and the expectation below would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop->stop();
    });
    // An EXPECT is needed here: an ASSERT that failed would leave the function before the join,
    // and destroying a thread that is still joinable ends the program.
    EXPECT_THROW(transcribeVoiceFile(wav, "en-US", stop), AudioWindowReader::CancellationError);
    stopper.join();
    EXPECT_TRUE(alignFolders(temporary).empty());
    EXPECT_EQ(SpeechModelLeases::shared().count("en-US"), 0);
}

TEST(TranscribeVoiceFile, FailuresLeaveNoFolderAndNoLease) {
    ORVIK_REQUIRE_JUDGE(englishModelInstalled(), "the pocketsphinx-en-us model");
    Scratch scratch;
    const fs::path temporary = scratch.path / "tmp";
    fs::create_directories(temporary);
    {
        TemporaryFolderAt at(temporary);
        // Nothing to decode, and a locale the computer has no model for.
        EXPECT_THROW(transcribeVoiceFile(scratch.path / "absent.wav", "en-US"), platform::media::MediaReadError);
        // The tone is a valid file, so decoding succeeds and the refusal for "de-DE" can only come
        // from the locale.
        const fs::path wav = scratch.path / "tone.wav";
        ASSERT_EQ(mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                      "sine=frequency=300:sample_rate=16000:duration=0.5", wav.string()})
                      .exitCode,
                  0);
        EXPECT_THROW(transcribeVoiceFile(wav, "de-DE"), SpeechTranscriptionService::ServiceError);
        EXPECT_TRUE(alignFolders(temporary).empty());
        EXPECT_EQ(SpeechModelLeases::shared().count("de-DE"), 0);
    }
    // A temporary folder that cannot be made is the file system's error.
    const fs::path blocked = scratch.path / "a-file";
    // The stream is a temporary, closed at the end of this statement, so the file exists before
    // TMPDIR points below it. No directory can be made under a regular file, whatever rights the
    // user has.
    std::ofstream(blocked) << "x";
    TemporaryFolderAt at(blocked / "below");
    // The recording is absent as well, and would give a MediaReadError if it were read first.
    // Getting the file system's error shows that the folder is made before decoding starts.
    EXPECT_THROW(transcribeVoiceFile(scratch.path / "absent.wav", "en-US"), fs::filesystem_error);
}

}  // namespace
}  // namespace tavlen
