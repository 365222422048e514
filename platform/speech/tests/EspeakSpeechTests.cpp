#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MediaFixtures.h"
#include "platform/speech/EspeakSpeech.h"
#include "platform/speech/SpeechResample.h"
#include "platform/system/tests/JudgeRequirement.h"

namespace platform::speech {
namespace {

namespace fs = std::filesystem;

// A 16-bit mono WAV file of the samples, for the outside judges.
void writeWav(const fs::path& file, const std::vector<float>& samples, int rate) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : samples) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
}

// One figure of `sox FILE -n stat`, such as "RMS     amplitude" or "Rough   frequency".
double soxStat(const fs::path& file, const std::string& label) {
    const auto result = mediatest::runTool({"sox", file.string(), "-n", "stat"}, true);
    const std::size_t at = result.out.find(label);
    if (at == std::string::npos) return std::nan("");
    const std::size_t colon = result.out.find(':', at);
    return std::stod(result.out.substr(colon + 1));
}

std::string ffprobeEntry(const fs::path& file, const std::string& entry) {
    auto result = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=" + entry, "-of", "default=nw=1:nk=1", file.string()});
    while (!result.out.empty() && (result.out.back() == '\n' || result.out.back() == '\r')) result.out.pop_back();
    return result.out;
}

class EspeakSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvik-speech-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    EspeakSpeech& speech = EspeakSpeech::shared();
    fs::path folder;
};

TEST_F(EspeakSpeechTest, spokenTextIsAudibleSpeechAtTheLibrarysRate) {
    ORVIK_REQUIRE_TOOL("sox");
    ORVIK_REQUIRE_TOOL("ffprobe");
    const SpokenAudio audio = speech.speakText("The quick brown fox jumps over the lazy dog.", {});
    ASSERT_EQ(audio.sampleRate, speech.sampleRate());
    ASSERT_GT(audio.samples.size(), static_cast<std::size_t>(audio.sampleRate));  // more than a second
    const fs::path wav = folder / "text.wav";
    writeWav(wav, audio.samples, audio.sampleRate);
    EXPECT_EQ(ffprobeEntry(wav, "sample_rate"), std::to_string(audio.sampleRate));
    EXPECT_EQ(ffprobeEntry(wav, "channels"), "1");
    EXPECT_GT(soxStat(wav, "RMS     amplitude"), 0.02);
    EXPECT_LT(soxStat(wav, "Maximum amplitude"), 1.0);
}

TEST_F(EspeakSpeechTest, phonemeStringsReportEachPhonemeWithItsSamplePosition) {
    const SpokenAudio audio = speech.speakPhonemes("h@l'oU w'3:ld", {});
    ASSERT_FALSE(audio.samples.empty());
    std::vector<std::string> names;
    std::int64_t last = 0;
    for (const SpokenPhoneme& p : audio.phonemes) {
        EXPECT_GE(p.sample, last) << p.name;
        EXPECT_LE(p.sample, static_cast<std::int64_t>(audio.samples.size())) << p.name;
        last = p.sample;
        if (!p.name.empty() && p.name[0] != '_') names.push_back(p.name);
    }
    const std::vector<std::string> expected{"h", "@", "l", "oU", "w", "3:", "l", "d"};
    EXPECT_EQ(names, expected);
    // The word gap and the vowels take time: the phonemes do not all start at once.
    EXPECT_GT(audio.phonemes.back().sample, audio.sampleRate / 4);
}

TEST_F(EspeakSpeechTest, phonemeNamesThatWouldMergeAreKeptApartByABar) {
    auto names = [&](const std::string& mnemonics) {
        std::vector<std::string> out;
        for (const SpokenPhoneme& p : speech.speakPhonemes(mnemonics, {}).phonemes)
            if (!p.name.empty() && p.name[0] != '_') out.push_back(p.name);
        return out;
    };
    EXPECT_EQ(names("'atS"), (std::vector<std::string>{"a", "tS"}));
    EXPECT_EQ(names("'at|S"), (std::vector<std::string>{"a", "t", "S"}));
}

TEST_F(EspeakSpeechTest, textReadsAsTheVoicesIpa) {
    struct Case {
        const char* text;
        const char* voice;
        const char* ipa;
    };
    for (const Case& c : {Case{"cat", "en-us", "kˈæt"}, Case{"through", "en-us", "θɹˈuː"},
                          Case{"hola", "es", "ˈola"}}) {
        EXPECT_EQ(speech.textToIpa(c.text, c.voice), c.ipa) << c.text;
    }
    EXPECT_EQ(speech.textToIpa("", "en-us"), "");
}

TEST_F(EspeakSpeechTest, refusalsNameWhatWasRefused) {
    struct Case {
        std::string voice;
        std::string variant;
        std::string phonemes;
        std::string says;
    };
    const std::vector<Case> cases{
        {"xx-nowhere", "", "a", "no voice called \u201cxx-nowhere\u201d"},
        {"en-us; rm", "", "a", "no voice called"},
        {"en-us", "z9", "a", "no voice variant called \u201cz9\u201d"},
        {"en-us", "", "a]] <speak>", "reserves"},
        {"en-us", "", std::string(EspeakSpeech::maxInputBytes + 1, 'a'), "too long"},
    };
    for (const Case& c : cases) {
        try {
            speech.speakPhonemes(c.phonemes, {c.voice, c.variant, 50, 175});
            ADD_FAILURE() << c.says;
        } catch (const SpeechError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_LT(std::string(e.what()).size(), 200u);
        }
    }
    EXPECT_FALSE(speech.hasVoice("xx-nowhere"));
    EXPECT_TRUE(speech.hasVoice("cmn"));
    // A language that no voice file is named after, with a variant.
    EXPECT_TRUE(speech.hasVoice("en-gb"));
    EXPECT_FALSE(speech.speakPhonemes("h@l'oU", {"en-gb", "m3", 50, 175}).samples.empty());
}

TEST_F(EspeakSpeechTest, variantPitchAndRateChangeTheVoiceOfOneCallOnly) {
    const SpokenAudio plain = speech.speakText("one two three", {});
    const SpokenAudio slow = speech.speakText("one two three", {"en-us", "f2", 80, 90});
    EXPECT_GT(slow.samples.size(), plain.samples.size() * 3 / 2);
    // The next call with the defaults sounds as the first did (eSpeak adds a little random
    // flutter, so the lengths agree only closely).
    EXPECT_NEAR(static_cast<double>(speech.speakText("one two three", {}).samples.size()),
                static_cast<double>(plain.samples.size()), plain.samples.size() * 0.02);
    // Rates outside eSpeak's range are clamped, not refused.
    EXPECT_FALSE(speech.speakText("one", {"en-us", "", 500, 10000}).samples.empty());
}

TEST_F(EspeakSpeechTest, callsFromTwoThreadsEachGetTheirOwnVoice) {
    const SpokenAudio english = speech.speakText("good morning", {});
    const SpeechVoice slowSpanish{"es", "m3", 30, 80};
    const SpokenAudio spanish = speech.speakText("buenos días", slowSpanish);
    ASSERT_GT(spanish.samples.size(), english.samples.size() * 3 / 2);
    SpokenAudio a, b;
    std::thread first([&] { for (int k = 0; k < 3; ++k) a = speech.speakText("good morning", {}); });
    std::thread second([&] { for (int k = 0; k < 3; ++k) b = speech.speakText("buenos días", slowSpanish); });
    first.join();
    second.join();
    EXPECT_NEAR(static_cast<double>(a.samples.size()), static_cast<double>(english.samples.size()),
                english.samples.size() * 0.02);
    EXPECT_NEAR(static_cast<double>(b.samples.size()), static_cast<double>(spanish.samples.size()),
                spanish.samples.size() * 0.02);
}

TEST(SpeechResampleTest, aToneKeepsItsPitchAndLengthAtTheNewRate) {
    ORVIK_REQUIRE_TOOL("sox");
    const int from = 22050;
    std::vector<float> tone(from);
    for (int k = 0; k < from; ++k) tone[k] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * k / from));
    const std::vector<float> out = resampleMono(tone, from, 24000);
    EXPECT_NEAR(static_cast<double>(out.size()), 24000.0, 24.0);
    const fs::path wav = fs::temp_directory_path() / ("orvik-resample-" + std::to_string(::getpid()) + ".wav");
    writeWav(wav, out, 24000);
    EXPECT_NEAR(soxStat(wav, "Rough   frequency"), 440.0, 10.0);
    EXPECT_NEAR(soxStat(wav, "RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.02);
    fs::remove(wav);

    EXPECT_EQ(resampleMono(tone, from, from), tone);
    EXPECT_TRUE(resampleMono({}, from, 24000).empty());
    EXPECT_THROW(resampleMono(tone, 0, 24000), SpeechError);
    EXPECT_THROW(resampleMono(tone, from, 10'000'000), SpeechError);
}

}  // namespace
}  // namespace platform::speech
