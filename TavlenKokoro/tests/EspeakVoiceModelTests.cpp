/*
 * Checks that an eSpeak-backed model turns symbol ids, a mask and a style vector into audible
 * speech with matching durations for each input position. idsOf turns a phoneme string into padded
 * ids, inputs wraps them as named tensors, and predict answers with the samples, their count and
 * the durations. The fixture's realCount belongs to the latest idsOf call, so a test that looks at
 * padding must read it before it builds other inputs. The style, utterance and duration steps are
 * also tested on their own, where exact values can be expected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "MediaFixtures.h"
#include "TavlenKokoro/EspeakMnemonics.h"
#include "TavlenKokoro/EspeakVoiceModel.h"
#include "TavlenKokoro/KokoroError.h"
#include "TavlenKokoro/KokoroModelRuntime.h"
#include "TavlenKokoro/tests/EspeakTestSupport.h"
#include "platform/speech/tests/SpeechJudges.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/Graphemes.h"

namespace tavlen {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t positions = 128;

class EspeakVoiceModelTest : public testing::EspeakModelFolder {
protected:
    // The base class has to run first: it makes the folder and copies in the vocabulary that is
    // read here. The candidate folder is then created beside those vocabulary files.
    void SetUp() override {
        EspeakModelFolder::SetUp();
        const nlohmann::json file = readJson(folder / "vocab_index.json");
        for (const auto& [symbol, id] : file["vocab"].items()) vocab[symbol] = id.get<int>();
        e2e = defaultModelLoader()(candidate("kokoro.mlmodelc", R"({"runtime": "espeak-ng", "model": "e2e"})"),
                                   KokoroComputeUnits::all);
    }

    // The start id, the ids of the phoneme string's symbols and the end id, padded.
    std::vector<std::int32_t> idsOf(const std::string& phonemes) {
        std::vector<std::int32_t> ids{1};
        const auto bounds = platform::text::graphemeBoundaries(phonemes);
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const std::string symbol = phonemes.substr(bounds[b], bounds[b + 1] - bounds[b]);
            EXPECT_TRUE(vocab.count(symbol)) << "\u201c" << symbol << "\u201d";
            // An unknown symbol is reported but adds no id, so the symbols after it move down one
            // place and the indexes a test expects shift with them.
            if (vocab.count(symbol)) ids.push_back(vocab[symbol]);
        }
        ids.push_back(2);
        // Counted before the padding is added, or it would be 128 for every string. At most 126
        // symbols fit beside the two special ids, and the mask loop in inputs relies on that.
        realCount = ids.size();
        ids.resize(positions, 0);
        return ids;
    }

    // Sets the three leading values and leaves the other 253 at 0. The voice number starts at 1,
    // and variant 0 asks for the plain voice.
    static KokoroTensor style(float voice, float variant = 0, float pitch = 50) {
        std::vector<float> s(256, 0.0f);
        s[0] = voice;
        s[1] = variant;
        s[2] = pitch;
        return KokoroTensor::floats({1, 256}, s);
    }

    KokoroFeatures inputs(const std::string& phonemes, KokoroTensor refS, std::optional<float> speed = 1.0f) {
        // This call must come before the mask is filled, because it sets realCount. For "ðə" that
        // is 4, so mask positions 0 to 3 become 1 and the other 124 stay 0.
        const std::vector<std::int32_t> ids = idsOf(phonemes);
        std::vector<std::int32_t> mask(positions, 0);
        for (std::size_t k = 0; k < realCount; ++k) mask[k] = 1;
        KokoroFeatures in;
        in.emplace("input_ids", KokoroTensor::ints({1, positions}, ids));
        in.emplace("attention_mask", KokoroTensor::ints({1, positions}, mask));
        in.emplace("ref_s", std::move(refS));
        in.emplace("random_phases", KokoroTensor::floats({1, 9}, std::vector<float>(9, 0.5f)));
        // An empty optional leaves the tensor out altogether, which is how a test asks for the
        // default rate.
        if (speed) in.emplace("speed", KokoroTensor::floats({1}, {*speed}));
        return in;
    }

    fs::path writeWav(const std::vector<float>& samples) {
        const fs::path file = folder / "spoken.wav";
        speechtest::writeWav(file, samples, 24000);
        return file;
    }

    static double soxStat(const fs::path& file, const std::string& label) { return speechtest::soxStat(file, label); }

    std::map<std::string, int> vocab;
    // Start id, symbols and end id together, which makes it the index of the first padding
    // position as well.
    std::size_t realCount = 0;
    std::unique_ptr<KokoroModel> e2e;
};

TEST_F(EspeakVoiceModelTest, anEnglishPhonemeStringIsSpokenAudibly) {
    ORVIK_REQUIRE_TOOL("sox");
    const KokoroFeatures out = e2e->predict(inputs("həlˈoʊ wˈɜːld, ðɪs ɪz ɐ tˈɛst.", style(1)));
    const KokoroTensor& audio = out.at("audio");
    ASSERT_EQ(audio.type, KokoroTensor::ElementType::float32);
    ASSERT_EQ(audio.shape.size(), 2u);
    EXPECT_EQ(audio.shape[0], 1);
    // The samples lie along the second dimension, after a batch of one, so that dimension has to
    // equal the number of stored values.
    EXPECT_EQ(static_cast<std::size_t>(audio.shape[1]), audio.count());
    const KokoroTensor& length = out.at("audio_length_samples");
    ASSERT_EQ(length.type, KokoroTensor::ElementType::int32);
    EXPECT_EQ(static_cast<std::size_t>(length.int32s.at(0)), audio.count());
    // A second and more of speech at 24 kHz.
    EXPECT_GT(audio.count(), 24000u);
    const fs::path wav = writeWav(audio.float32s);
    // The run of spaces belongs to the label as sox prints it. The threshold catches a file of the
    // right length that holds almost no sound.
    EXPECT_GT(soxStat(wav, "RMS     amplitude"), 0.02);
    EXPECT_NEAR(soxStat(wav, "Length (seconds)"), audio.count() / 24000.0, 0.01);
}

TEST_F(EspeakVoiceModelTest, durationsCoverTheAudioAndLeavePaddingSilent) {
    const KokoroFeatures out = e2e->predict(inputs("ðə kˈæt sˈæt.", style(1)));
    const KokoroTensor& durations = out.at("pred_dur");
    ASSERT_EQ(durations.type, KokoroTensor::ElementType::float32);
    ASSERT_EQ(durations.shape, (std::vector<std::int64_t>{1, positions}));
    // Durations count frames of 600 samples, which is 25 ms at 24 kHz, so their sum must match the
    // audio length to within one frame.
    const double frames = std::accumulate(durations.float32s.begin(), durations.float32s.end(), 0.0);
    const double audioFrames = out.at("audio").count() / 600.0;
    EXPECT_NEAR(frames, audioFrames, 1.0);
    // The string has 13 symbols, so realCount is 15 here and the padding runs from index 15 to
    // 127.
    for (std::size_t k = realCount; k < static_cast<std::size_t>(positions); ++k)
        EXPECT_EQ(durations.float32s[k], 0.0f) << "pad " << k;
    // Every vowel takes time of its own: æ stands at positions 4 and 9 (after the start id).
    EXPECT_GT(durations.float32s[4], 1.0f);
    EXPECT_GT(durations.float32s[9], 1.0f);
    // The stress marks are no sounds of their own.
    EXPECT_EQ(durations.float32s[3], 0.0f);
}

TEST_F(EspeakVoiceModelTest, speedRateChangesTheLengthAndAbsentSpeedIsNormal) {
    const std::string line = "wˈʌn tˈuː θɹˈiː fˈɔːɹ";
    const std::size_t normal = e2e->predict(inputs(line, style(1))).at("audio").count();
    const std::size_t fast = e2e->predict(inputs(line, style(1), 2.0f)).at("audio").count();
    const std::size_t unset = e2e->predict(inputs(line, style(1), std::nullopt)).at("audio").count();
    // Double speed would ideally halve the length, and 70 percent leaves some slack above that.
    // The product is formed before the division, since 7 / 10 alone is 0 in integers.
    EXPECT_LT(fast, normal * 7 / 10);
    EXPECT_NEAR(static_cast<double>(unset), static_cast<double>(normal), normal * 0.03);
}

TEST_F(EspeakVoiceModelTest, everyLanguageSpeaksItsOwnSymbols) {
    struct Case {
        float voice;
        const char* phonemes;
    };
    const std::vector<Case> cases{
        {1, "ðə kˈæt"},         {2, "ðə kˈæt"},        {3, "ˈola ˈamiɣo"}, {4, "ˈbɔ̃ʒuːɹ"},
        {5, "nəmˈəsteː"},        {6, "tʃˈao bˈɛlla"},   {7, "nasaːw̃"},     {8, "konnitʃiwa ʔ ɴ"},
        {9, "ni↓ xau↓ ʈʂʊ→ŋ"},
    };
    for (const Case& c : cases) {
        const KokoroFeatures out = e2e->predict(inputs(c.phonemes, style(c.voice)));
        // Voice numbers start at 1 and the name table at 0, so voice 9 is the entry at index 8.
        const std::string& voice = espeakVoiceNames()[static_cast<std::size_t>(c.voice - 1)];
        // A quarter of a second at 24 kHz, low enough for the shortest of these phrases.
        EXPECT_GT(out.at("audio").count(), 6000u) << voice;
        // Every language's phonemes are found again in what eSpeak reports: the durations
        // cover the audio, and the symbols that sound get time of their own (marks, tones and
        // the second symbol of a pair read as one phoneme get none).
        const auto& frames = out.at("pred_dur").float32s;
        EXPECT_NEAR(std::accumulate(frames.begin(), frames.end(), 0.0), out.at("audio").count() / 600.0, 1.0) << voice;
        const auto timed = std::count_if(frames.begin(), frames.end(), [](float f) { return f > 0; });
        // Asks for roughly a quarter of the symbols to be timed. The 7 symbols of "ðə kˈæt" give 3
        // after integer division, so two timed positions pass (4 against 3) and one fails (2
        // against 3).
        EXPECT_GE(static_cast<std::size_t>(timed) * 2, platform::text::graphemeCount(c.phonemes) / 2) << voice;
    }
}

TEST_F(EspeakVoiceModelTest, theStyleVectorPicksVoiceVariantAndPitch) {
    struct Case {
        std::vector<float> values;
        EspeakVoiceModel::Style style;
    };
    // Variants run on from male to female in one numbering: 3 is m3, 8 is f1 and 12 is f5. NaN
    // needs its own row because it fails every ordered comparison, so clamping alone would not
    // settle it; its pitch becomes the default 50, not a limit.
    const std::vector<Case> cases{
        {{1, 0, 50}, {"en-us", "", 50}},
        {{2, 3, 40}, {"en-gb", "m3", 40}},
        {{9, 8, 99}, {"cmn", "f1", 99}},
        {{7.2f, 12, 0}, {"pt-br", "f5", 0}},
        {{10, 13, 150}, {"en-us", "", 99}},   // out of range: the defaults, the pitch clamped
        {{0, -1, -5}, {"en-us", "", 0}},
        {{NAN, NAN, NAN}, {"en-us", "", 50}},
        {{}, {"en-us", "", 50}},
    };
    for (const Case& c : cases) {
        std::vector<float> values = c.values;
        // The empty row stays empty and tests a style tensor with no values at all; the others are
        // filled up with zeros to the full 256.
        if (!values.empty()) values.resize(256, 0.0f);
        EXPECT_EQ(EspeakVoiceModel::styleOf(KokoroTensor::floats({1, static_cast<std::int64_t>(values.size())}, values)),
                  c.style)
            << (c.values.empty() ? -1.0f : c.values[0]);
    }
    // The variant and pitch reach eSpeak: a low male voice and a high female one differ.
    const std::string line = "ðə kˈæt sˈæt";
    // The tensor is copied out because the feature map that predict returns is gone at the end of
    // the statement.
    const auto low = e2e->predict(inputs(line, style(1, 1, 10))).at("audio");
    const auto high = e2e->predict(inputs(line, style(1, 9, 90))).at("audio");
    EXPECT_NE(low.float32s, high.float32s);
}

TEST_F(EspeakVoiceModelTest, masksAndSpecialIdsAreNotSpoken) {
    KokoroFeatures in = inputs("ðə kˈæt", style(1));
    // The ids stay in place, so the silence can come from the mask alone.
    std::fill(in.at("attention_mask").int32s.begin(), in.at("attention_mask").int32s.end(), 0);
    const KokoroFeatures out = e2e->predict(in);
    EXPECT_EQ(out.at("audio").count(), 0u);
    EXPECT_EQ(out.at("audio_length_samples").int32s.at(0), 0);
    // A run with nothing to say is still a success, and its durations keep one entry per input
    // position.
    EXPECT_EQ(out.at("pred_dur").count(), static_cast<std::size_t>(positions));
    // Only the start and end ids: nothing to say either.
    EXPECT_EQ(e2e->predict(inputs("", style(1))).at("audio").count(), 0u);
}

TEST_F(EspeakVoiceModelTest, missingOrMalformedInputsFailTheRunReadably) {
    struct Case {
        const char* drop;
        const char* says;
    };
    for (const Case& c : {Case{"input_ids", "input_ids"}, Case{"attention_mask", "attention_mask"},
                          Case{"ref_s", "ref_s"}}) {
        KokoroFeatures in = inputs("ðə", style(1));
        // Each round removes one required tensor from otherwise good inputs, so the name in the
        // error message can be tied to that tensor.
        in.erase(c.drop);
        try {
            e2e->predict(in);
            ADD_FAILURE() << c.drop;
        } catch (const KokoroError& e) {
            EXPECT_EQ(e.kind(), KokoroError::Case::inference);
            EXPECT_NE(e.text().find(c.says), std::string::npos) << e.text();
        }
    }
    KokoroFeatures uneven = inputs("ðə", style(1));
    // Five mask values now face 128 ids.
    uneven.at("attention_mask").int32s.resize(5);
    EXPECT_THROW(e2e->predict(uneven), KokoroError);
    // Ids given as floats that are no ids at all are padding.
    KokoroFeatures floats = inputs("ðə", style(1));
    // The mask still has ones at positions 0 to 3, so the three odd values are not masked out and
    // have to be rejected as ids. The first is too large for any integer id.
    std::vector<float> odd(positions, 0.0f);
    odd[0] = 1e30f;
    odd[1] = NAN;
    odd[2] = -7.0f;
    floats.at("input_ids") = KokoroTensor::floats({1, positions}, odd);
    EXPECT_EQ(e2e->predict(floats).at("audio").count(), 0u);
    KokoroFeatures huge = inputs("ðə", style(1));
    // Both buffers grow alike, so they still agree with each other and the failure is not a
    // mismatch between ids and mask.
    huge.at("input_ids").int32s.resize(100000, 0);
    huge.at("attention_mask").int32s.resize(100000, 0);
    EXPECT_THROW(e2e->predict(huge), KokoroError);
}

TEST_F(EspeakVoiceModelTest, symbolsMapBackThroughTheVocabulary) {
    // The loader returns the general model interface, and utterance belongs to the concrete class.
    const auto* model = dynamic_cast<EspeakVoiceModel*>(e2e.get());
    ASSERT_NE(model, nullptr);
    const std::vector<std::int32_t> ids = idsOf("tʃˈao");
    const EspeakVoiceModel::Utterance said = model->utterance({ids.begin(), ids.end()}, {}, "it");
    // The stress mark appears among the mnemonics but has no phoneme entry, so the a keeps index
    // 4: t is 1, ʃ is 2 and the mark is 3.
    EXPECT_EQ(said.mnemonics, "tS|'|a|o");
    ASSERT_EQ(said.phonemes.size(), 3u);
    EXPECT_EQ(said.phonemes[0], (std::pair<std::string, std::size_t>{"tS", 1}));  // t and ʃ read as one
    EXPECT_EQ(said.phonemes[1], (std::pair<std::string, std::size_t>{"a", 4}));
    // Words keep their gap, punctuation becomes a pause.
    const std::vector<std::int32_t> two = idsOf("ɐ b, c");
    EXPECT_EQ(model->utterance({two.begin(), two.end()}, {}, "en-us").mnemonics, "a# b|_: k");
}

TEST(EspeakDurationsTest, spansRunFromOnePhonemeToTheNextAndTheLeadInGoesToTheStartId) {
    EspeakVoiceModel::Utterance said;
    said.phonemes = {{"k", 1}, {"a", 2}, {"t", 3}};
    // eSpeak reports the a as another a and adds a pause at the end.
    const std::vector<std::pair<std::string, std::int64_t>> events{{"k", 600}, {"aa", 1200}, {"t", 3000}, {"_", 4200}};
    // At 600 samples a frame, the 600 before k give the start id 1 frame, k runs 600 to 1200 for
    // 1, a runs 1200 to 3000 for 3, and t runs to the end at 4800 for 3, taking in the pause at
    // 4200.
    const std::vector<float> frames = EspeakVoiceModel::durations(said, events, 6, 4800);
    EXPECT_EQ(frames, (std::vector<float>{1, 1, 3, 3, 0, 0}));
    // No events at all: the whole audio goes to the first spoken position.
    EXPECT_EQ(EspeakVoiceModel::durations(said, {}, 6, 1200), (std::vector<float>{0, 2, 0, 0, 0, 0}));
    // With no audio there is no time to share out, even though events are present.
    EXPECT_EQ(EspeakVoiceModel::durations(said, events, 6, 0), std::vector<float>(6, 0.0f));
}

}  // namespace
}  // namespace tavlen
