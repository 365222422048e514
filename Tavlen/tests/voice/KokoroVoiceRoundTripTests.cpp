// Our voice heard by a recogniser: ten English paragraphs with numbers, each spoken as the
// speaking service speaks a line, on the engine of the installed pack, and, in the same run, by
// eSpeak NG's own command line with the voice our voice file picks; each transcribed by
// PocketSphinx's command line with one language model of the paragraphs' words. Ours must be
// understood (word error rate below 0.30) and no worse than eSpeak NG speaking the same text by
// more than 0.05.
#include "Tavlen/voice/pack/KokoroVoicePack.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/tests/voice/VoiceRoundTrip.h"
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"
#include "Tavlen/voice/speech/KokoroPieceReader.h"
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"
#include "TavlenKokoro/KokoroEngine.h"
#include "platform/system/Bundle.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using tavlen::KokoroVoicePack;

constexpr const char* kVoice = "af_heart";
constexpr const char* kModelRoot = "/usr/share/pocketsphinx/model/en-us";

// Speech (any rate, mono) as the recogniser reads it: 16 kHz, 16-bit, with half a second of
// quiet before and one after, so that its voice detection hears every word.
constexpr const char* kHearing = "adelay=500,apad=pad_dur=1,aresample=16000";

bool toRecogniserInput(const std::vector<std::string>& input, const fs::path& raw) {
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-af", kHearing, "-ac", "1", "-f", "s16le", raw.string()});
    return mediatest::runTool(args).exitCode == 0;
}

struct Recogniser {
    fs::path languageModel, dictionary;
};

std::vector<std::string> recognised(const fs::path& raw, const Recogniser& recogniser) {
    const auto r = mediatest::runTool({"pocketsphinx_continuous", "-infile", raw.string(), "-lm",
                                       recogniser.languageModel.string(), "-dict", recogniser.dictionary.string(),
                                       "-logfn", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << raw;
    return voicetest::heardWords(r.out);
}

class KokoroVoiceRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("espeak-ng");
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("pocketsphinx_continuous");
        ORVIK_REQUIRE_JUDGE(fs::is_directory(kModelRoot), "the PocketSphinx model (package pocketsphinx-en-us)");
        const auto bundled = platform::Bundle::resource("Kokoro-82M-CoreML/manifest.json");
        ASSERT_TRUE(bundled.has_value()) << "the build laid out no voice pack";
        root_ = voicetest::makeTemporaryFolder("orvik-voice-round-trip");
        ASSERT_FALSE(root_.empty());
        voicesDir_.emplace((root_ / "Voices" / "Kokoro-82M-CoreML").string());

        // The pack of the build, installed as the application installs it.
        voicetest::app();
        const fs::path source = bundled->parent_path();
        KokoroVoicePack pack(KokoroVoicePack::Options{
            .makeSource = [source] {
                return tavlen::KokoroVoicePackSource::folder(source, [](std::function<void()> fn) { tavlen::MainThread::post(std::move(fn)); });
            },
            .poster = {}});
        std::optional<std::exception_ptr> result;
        pack.install([&](std::exception_ptr e) { result = e; });
        ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return result.has_value(); }, 60));
        ASSERT_EQ(KokoroVoicePack::describe(*result), "");
        model_ = KokoroVoicePack::modelDirectory();
    }
    void TearDown() override {
        voicesDir_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    fs::path root_;
    fs::path model_;
    std::optional<voicetest::VoicesDir> voicesDir_;
};

TEST_F(KokoroVoiceRoundTrip, TenParagraphsWithNumbersAreHeardAsWellAsESpeakNGSpeakingThem) {
    const auto espeak = voicetest::espeakVoiceOf(model_ / "voices" / (std::string(kVoice) + ".json"));
    ASSERT_TRUE(espeak.has_value());
    std::unique_ptr<tavlen::KokoroEngine> engine = tavlen::KokoroEngine::load(model_, tavlen::KokoroComputeUnits::all);
    ASSERT_NE(engine, nullptr);
    tavlen::KokoroEngineSpeaker speaker(*engine);

    const auto& paragraphs = voicetest::spokenParagraphs();
    const Recogniser recogniser{root_ / "paragraphs.lm", root_ / "paragraphs.dict"};
    platform::AtomicFile::write(recogniser.languageModel, voicetest::bigramModel(paragraphs));
    std::vector<std::string> missing;
    platform::AtomicFile::write(recogniser.dictionary,
                                voicetest::pronunciationsOf(paragraphs, fs::path(kModelRoot) / "cmudict-en-us.dict", missing));
    ASSERT_TRUE(missing.empty()) << "the recogniser's dictionary lacks " << missing.front();

    std::vector<std::string> reference, ours, theirs;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        SCOPED_TRACE(paragraphs[i].text);
        const std::string stem = (root_ / ("p" + std::to_string(i))).string();

        // The whole line as the speaking service speaks it: pieces, their reading and the join.
        auto [samples, markers] = tavlen::KokoroVoiceSpeech::synthesizeLine(paragraphs[i].text, "en", kVoice, speaker, 1.0);
        ASSERT_FALSE(samples.empty());
        EXPECT_FALSE(markers.empty());
        {
            std::ofstream out(stem + "-ours.f32", std::ios::binary);
            out.write(reinterpret_cast<const char*>(samples.data()),
                      static_cast<std::streamsize>(samples.size() * sizeof(float)));
        }
        ASSERT_TRUE(toRecogniserInput({"-f", "f32le", "-ar", "24000", "-ac", "1", "-i", stem + "-ours.f32"}, stem + "-ours.raw"));

        ASSERT_EQ(mediatest::runTool({"espeak-ng", "-v", espeak->name, "-p", std::to_string(espeak->pitch), "-w",
                                      stem + "-espeak.wav", paragraphs[i].text})
                      .exitCode,
                  0);
        ASSERT_TRUE(toRecogniserInput({"-i", stem + "-espeak.wav"}, stem + "-espeak.raw"));

        for (std::string& w : voicetest::heardWords(paragraphs[i].words)) reference.push_back(std::move(w));
        for (std::string& w : recognised(stem + "-ours.raw", recogniser)) ours.push_back(std::move(w));
        for (std::string& w : recognised(stem + "-espeak.raw", recogniser)) theirs.push_back(std::move(w));
    }

    const double ourRate = voicetest::wordErrorRate(reference, ours);
    const double theirRate = voicetest::wordErrorRate(reference, theirs);
    std::cout << "word error rate over " << reference.size() << " words: " << kVoice << " " << ourRate
              << ", espeak-ng " << espeak->name << " " << theirRate << "\n";
    RecordProperty("ours_wer", std::to_string(ourRate));
    RecordProperty("espeak_wer", std::to_string(theirRate));
    EXPECT_LT(ourRate, 0.30);
    EXPECT_LE(ourRate, theirRate + 0.05);
}

}  // namespace
