/*
 * Checks speech synthesis and resampling through their public calls, partly from the returned data
 * and partly with outside tools: audio written to a WAV file is measured by ffprobe and sox. The
 * speech tests share the one process-wide eSpeak owner through a fixture that also gives each test
 * a scratch folder. Because that owner outlives a test, several tests speak with one voice and
 * then check that a later call with another is unaffected. The resampler keeps its state per
 * thread, so those tests take a result from a fresh thread as the reference for results on a
 * thread that has already resampled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MediaFixtures.h"
#include "platform/speech/EspeakSpeech.h"
#include "platform/speech/SpeechResample.h"
#include "platform/speech/tests/SpeechJudges.h"
#include "platform/system/tests/JudgeRequirement.h"

namespace platform::speech {
namespace {

namespace fs = std::filesystem;
using speechtest::soxStat;
using speechtest::writeWav;


// Prints one field of the first audio stream. The output options drop the section wrapper and the
// key, so once the line ending is trimmed the result is the bare value, such as "1" for channels,
// and can be compared as a string.
std::string ffprobeEntry(const fs::path& file, const std::string& entry) {
    auto result = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=" + entry, "-of", "default=nw=1:nk=1", file.string()});
    while (!result.out.empty() && (result.out.back() == '\n' || result.out.back() == '\r')) result.out.pop_back();
    return result.out;
}

class EspeakSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart and the test name keeps tests of one run
        // apart, so removing this folder can't take another test's files with it.
        folder = fs::temp_directory_path() / ("orvik-speech-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    // Runs after a failed ASSERT as well, since that only returns from the test body.
    void TearDown() override { fs::remove_all(folder); }

    // Set when the fixture object is built, before SetUp, so the first speech test to run pays for
    // initialising eSpeak NG and the later ones get the same owner.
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
    // soxStat returns NaN when sox prints no such label, and a comparison with NaN is false, so a
    // missing figure fails here instead of passing unnoticed. The label has to match sox's own
    // spacing.
    EXPECT_GT(soxStat(wav, "RMS     amplitude"), 0.02);
    EXPECT_LT(soxStat(wav, "Maximum amplitude"), 1.0);
}

TEST_F(EspeakSpeechTest, phonemeStringsReportEachPhonemeWithItsSamplePosition) {
    const SpokenAudio audio = speech.speakPhonemes("h@l'oU w'3:ld", {});
    ASSERT_FALSE(audio.samples.empty());
    std::vector<std::string> names;
    std::int64_t last = 0;
    for (const SpokenPhoneme& p : audio.phonemes) {
        // Equal positions are allowed, as is one at the very end of the audio; going backwards is
        // not.
        EXPECT_GE(p.sample, last) << p.name;
        EXPECT_LE(p.sample, static_cast<std::int64_t>(audio.samples.size())) << p.name;
        last = p.sample;
        // Names starting with '_' are left out of the comparison, but their positions have been
        // checked above like the others.
        if (!p.name.empty() && p.name[0] != '_') names.push_back(p.name);
    }
    // The stress marks and the space of the input are not reported as names, so "h@l'oU w'3:ld"
    // gives eight: "oU" and "3:" each count as one phoneme.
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
    // Without the bar "tS" is read as a single phoneme; with it, the same letters give "t" and
    // then "S".
    EXPECT_EQ(names("'atS"), (std::vector<std::string>{"a", "tS"}));
    EXPECT_EQ(names("'at|S"), (std::vector<std::string>{"a", "t", "S"}));
}

TEST_F(EspeakSpeechTest, textReadsAsTheVoicesIpa) {
    struct Case {
        const char* text;
        const char* voice;
        const char* ipa;
    };
    // The order matters: "through" comes back after the Spanish word, so the last case shows that
    // the English voice is really selected again after another language.
    const Case cases[] = {Case{"cat", "en-us", "kˈæt"}, Case{"through", "en-us", "θɹˈuː"}, Case{"hola", "es", "ˈola"},
                          Case{"through", "en-us", "θɹˈuː"}};
    for (const Case& c : cases) EXPECT_EQ(speech.textToIpa(c.text, c.voice), c.ipa) << c.text;
    EXPECT_EQ(speech.textToIpa("", "en-us"), "");
    // Words are read alike whichever variant of the voice last spoke, and another language
    // still reads as its own.
    for (const char* variant : {"f2", "m3", ""}) {
        for (const Case& c : cases) {
            // Speaks inside the inner loop so that each reading comes straight after the variant
            // was in use, and not after the previous case's textToIpa call.
            ASSERT_FALSE(speech.speakPhonemes("h@l'oU", {"en-us", variant, 50, 175}).samples.empty());
            EXPECT_EQ(speech.textToIpa(c.text, c.voice), c.ipa) << c.text << " after en-us+" << variant;
        }
    }
}

TEST_F(EspeakSpeechTest, refusalsNameWhatWasRefused) {
    struct Case {
        std::string voice;
        std::string variant;
        std::string phonemes;
        std::string says;
    };
    // Each row is wrong in one respect and pairs it with a fragment its message must hold. The
    // last string is 65537 bytes, one more than the 65536 allowed.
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
            // Reached only when the call did not throw. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << c.says;
        } catch (const SpeechError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The bound keeps a message from quoting its input whole, which matters for the
            // 65537-byte string.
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
    // At 90 words a minute against the default 175 the speech should last nearly twice as long;
    // asking for one and a half times leaves room for parts that do not scale with the rate.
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
    // The two baselines must differ clearly in length, or a call that got the other thread's voice
    // could still fall within the 2% bounds below.
    ASSERT_GT(spanish.samples.size(), english.samples.size() * 3 / 2);
    SpokenAudio a, b;
    // Each thread writes its own result and nothing else here, and both are read after the joins,
    // so the test needs no lock. Of the three rounds the last result is kept.
    std::thread first([&] { for (int k = 0; k < 3; ++k) a = speech.speakText("good morning", {}); });
    std::thread second([&] { for (int k = 0; k < 3; ++k) b = speech.speakText("buenos días", slowSpanish); });
    first.join();
    second.join();
    EXPECT_NEAR(static_cast<double>(a.samples.size()), static_cast<double>(english.samples.size()),
                english.samples.size() * 0.02);
    EXPECT_NEAR(static_cast<double>(b.samples.size()), static_cast<double>(spanish.samples.size()),
                spanish.samples.size() * 0.02);
}

// The text of a UTF-16 range of `text`, for reading the word ranges back.
std::string utf16Range(const std::string& text, std::int64_t location, std::int64_t length) {
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length of the sequence, which must be well-formed UTF-8. For "é"
        // (C3 A9) that is 2 bytes: the mask 0x1F leaves 3, and adding the low six bits of A9 gives
        // 0xE9.
        const int bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = bytes == 1 ? c : c & (0x3F >> (bytes - 1));
        for (int k = 1; k < bytes; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
        if (cp >= 0x10000) {
            // Beyond 0xFFFF a character takes two units. U+1F600 less 0x10000 is 0xF600, which
            // gives D83D and DE00, so it moves the offsets after it by two.
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        at += static_cast<std::size_t>(bytes);
    }
    std::string out;
    for (std::int64_t k = location; k < location + length && k < static_cast<std::int64_t>(units.size()); ++k) {
        const char16_t u = units[static_cast<std::size_t>(k)];
        // Non-ASCII units become '?', which is why "Café" is expected as "Caf?" below.
        out += u < 0x80 ? static_cast<char>(u) : '?';
    }
    return out;
}

TEST_F(EspeakSpeechTest, wordsOfASpokenSentenceStartWhereTheirSoundStarts) {
    // Characters beyond one UTF-16 unit before the words: the ranges are UTF-16 offsets.
    const std::string text = "\xF0\x9F\x98\x80 Caf\xC3\xA9 time. \xE2\x80\x9CQuiet\xE2\x80\x9D please, now.";
    const SpokenAudio audio = speech.speakText(text, {"en-us", "", 50, 175});
    ASSERT_FALSE(audio.samples.empty());
    std::vector<std::string> texts;
    // Kept index for index with audio.words, so a position found in texts also finds the word's
    // sample.
    for (const SpokenWord& w : audio.words) texts.push_back(utf16Range(text, w.location, w.length));
    const std::vector<std::string> expected{"Caf?", "time", "Quiet", "please", "now"};
    for (const std::string& word : expected)
        EXPECT_NE(std::find(texts.begin(), texts.end(), word), texts.end()) << word;
    std::int64_t last = -1;
    for (const SpokenWord& w : audio.words) {
        EXPECT_GE(w.sample, last);
        EXPECT_LE(w.sample, static_cast<std::int64_t>(audio.samples.size()));
        last = w.sample;
    }
    // The full stop is a pause: the sound just before "Quiet" is much quieter than the word itself.
    const auto quiet = std::find(texts.begin(), texts.end(), "Quiet");
    ASSERT_NE(quiet, texts.end());
    const auto at = static_cast<std::size_t>(audio.words[static_cast<std::size_t>(quiet - texts.begin())].sample);
    // Guards the unsigned subtraction below: with a smaller start, at - 2205 would wrap round.
    ASSERT_GT(at, 2205u);
    // Root mean square over [from, to). The range must lie within the samples and not be empty,
    // since the sum is divided by its length.
    auto rms = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(audio.samples[i]) * audio.samples[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    // At 22050 samples per second this compares the stretch from 100 ms to 20 ms before the word
    // with its first 200 ms. The 20 ms left out keep a slightly early onset from counting as
    // pause.
    EXPECT_LT(rms(at - 2205, at - 441), 0.3 * rms(at, at + 4410));
}

TEST_F(EspeakSpeechTest, aStopFlagEndsTheSynthesisAtOnce) {
    // Already true before the call, so the result does not depend on timing between threads.
    std::atomic<bool> stop{true};
    const SpokenAudio stopped = speech.speakText("Now is the winter of our discontent, made glorious summer.", {"en-us", "", 50, 175}, &stop);
    EXPECT_TRUE(stopped.stopped);
    std::atomic<bool> go{false};
    const SpokenAudio full = speech.speakText("Now is the winter of our discontent, made glorious summer.", {"en-us", "", 50, 175}, &go);
    EXPECT_FALSE(full.stopped);
    // Multiplying the short side avoids rounding; stopped audio with no samples at all passes too.
    EXPECT_LT(stopped.samples.size() * 4, full.samples.size());
    // The owner is free again for the next caller.
    EXPECT_FALSE(speech.speakText("Again.", {"en-us", "", 50, 175}).samples.empty());
}

TEST_F(EspeakSpeechTest, installedVoicesListEveryVoiceThenTheVariants) {
    const std::vector<InstalledVoice> voices = speech.installedVoices();
    const auto english = std::find_if(voices.begin(), voices.end(),
                                      [](const InstalledVoice& v) { return v.identifier == "gmw/en-US"; });
    ASSERT_NE(english, voices.end());
    EXPECT_EQ(english->language, "en-US");
    EXPECT_FALSE(english->isVariant);
    // Mandarin is listed as "cmn" and also as "zh-cmn": its language is Chinese's two-letter one,
    // as the other voices name theirs, so a Chinese line finds it.
    const auto mandarin = std::find_if(voices.begin(), voices.end(),
                                       [](const InstalledVoice& v) { return v.identifier == "sit/cmn"; });
    ASSERT_NE(mandarin, voices.end());
    EXPECT_EQ(mandarin->language, "zh-cmn");
    EXPECT_FALSE(english->name.empty());
    const auto variant = std::find_if(voices.begin(), voices.end(), [](const InstalledVoice& v) { return v.isVariant; });
    ASSERT_NE(variant, voices.end());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(variant->identifier.rfind("!v/", 0), 0u);
    EXPECT_TRUE(variant->language.empty());
    // Looks from the first variant to the end, so one ordinary voice listed after a variant would
    // fail it.
    EXPECT_TRUE(std::none_of(variant, voices.end(), [](const InstalledVoice& v) { return !v.isVariant; }));
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(),
                            [](const InstalledVoice& v) { return v.gender == InstalledVoice::Gender::female; }));
    // A listed identifier speaks; a path that is no listed identifier never reaches the library.
    EXPECT_FALSE(speech.speakText("Hello.", {english->identifier, "", 50, 175}).samples.empty());
    EXPECT_THROW(speech.speakText("Hello.", {"../../etc/passwd", "", 50, 175}), SpeechError);
}

TEST(SpeechResampleTest, aToneKeepsItsPitchAndLengthAtTheNewRate) {
    ORVIK_REQUIRE_TOOL("sox");
    const int from = 22050;
    std::vector<float> tone(from);
    for (int k = 0; k < from; ++k) tone[k] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * k / from));
    const std::vector<float> out = resampleMono(tone, from, 24000);
    // One second of tone should give 24000 samples at the new rate; the tolerance is one
    // millisecond.
    EXPECT_NEAR(static_cast<double>(out.size()), 24000.0, 24.0);
    const fs::path wav = fs::temp_directory_path() / ("orvik-resample-" + std::to_string(::getpid()) + ".wav");
    writeWav(wav, out, 24000);
    EXPECT_NEAR(soxStat(wav, "Rough   frequency"), 440.0, 10.0);
    // A sine of amplitude 0.5 has an RMS of about 0.354, so a change in gain would show here.
    EXPECT_NEAR(soxStat(wav, "RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.02);
    fs::remove(wav);

    EXPECT_EQ(resampleMono(tone, from, from), tone);
    EXPECT_TRUE(resampleMono({}, from, 24000).empty());
    EXPECT_THROW(resampleMono(tone, 0, 24000), SpeechError);
    EXPECT_THROW(resampleMono(tone, from, 10'000'000), SpeechError);
}

// The resampler is kept between pieces: a piece comes out sample for sample as it would alone
// (on a thread that never resampled), whatever was resampled before it and at whatever rates.
TEST(SpeechResampleTest, APieceComesOutTheSameWhateverWasResampledBefore) {
    // A sine whose last 47 of each 97 samples are flipped and scaled by 0.3. The jumps give the
    // filter sharp edges to carry over, so leftover history would show in the next piece.
    auto piece = [](int rate, double frequency, int count) {
        std::vector<float> samples(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            samples[k] = 0.8f * static_cast<float>(std::sin(2 * M_PI * frequency * k / rate)) * (k % 97 < 50 ? 1.0f : -0.3f);
        return samples;
    };
    const std::vector<float> later = piece(22050, 300, 30000);
    std::vector<float> alone;
    // A new thread has no kept resampler and builds its own. The join comes before alone is read.
    std::jthread([&] { alone = resampleMono(later, 22050, 24000); }).join();
    ASSERT_FALSE(alone.empty());
    // The result is dropped; the call is there to leave history in this thread's kept resampler,
    // which the next call must clear.
    resampleMono(piece(22050, 1000, 20000), 22050, 24000);  // same rates, loud to its very end
    EXPECT_EQ(resampleMono(later, 22050, 24000), alone) << "after a piece at the same rates";
    // The change of input rate replaces the kept resampler, so the following call has to build one
    // for 22050 again.
    resampleMono(piece(44100, 700, 9000), 44100, 24000);
    EXPECT_EQ(resampleMono(later, 22050, 24000), alone) << "after a piece at other rates";
    // The rate check comes before the kept resampler is touched, so a refused call leaves it as it
    // was.
    EXPECT_THROW(resampleMono(later, 0, 24000), SpeechError);
    EXPECT_EQ(resampleMono(later, 22050, 24000), alone) << "after a refusal";
}

}  // namespace
}  // namespace platform::speech
