/*
 * Runs KokoroBartG2P against scripted encoder and decoder models to check how a word becomes
 * phonemes. The word turns into encoder ids framed by a start and an end id, the encoder's states
 * go to the decoder, and the decoder runs again with each chosen id appended until decoding stops.
 * The fixture's answers read its flags and script at every run, so a test can change those between
 * calls, while a new vocabulary takes effect only through load(). The inputs recorded by the
 * loader show what the models were given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/KokoroBartG2P.h"
#include "TavlenKokoro/tests/FakeModels.h"

namespace tavlen {
namespace {

using testing::FakeLoader;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Width of one row of scores, so valid ids run from 0 to 11. Id 11 has no phoneme in the fixture's
// vocabulary and serves as the decoy peak.
constexpr std::int64_t kVocabulary = 12;

// The decoder's choice at each step: scores of the last position peak at the scripted id (the
// end id once the script runs out); earlier positions peak elsewhere, so reading the wrong
// position shows.
struct ScriptedDecoder {
    std::vector<std::vector<float>> lastScores;  // per step; empty entries peak at the end id
    KokoroTensor::ElementType type = KokoroTensor::ElementType::float32;
    bool logits = true;
    // Steps count from 0, so -1 matches none of them.
    int throwAtStep = -1;

    KokoroFeatures operator()(const KokoroFeatures& in) const {
        // The ids include the start id, so length - 1 is the number chosen so far and also the row
        // that decides the next one. The list must not be empty, or step would wrap around.
        const auto length = static_cast<std::int64_t>(in.at("decoder_input_ids").int32s.size());
        const auto step = static_cast<std::size_t>(length - 1);
        if (static_cast<int>(step) == throwAtStep) throw std::runtime_error("decoder failed");
        if (!logits) return {};
        std::vector<float> scores(static_cast<std::size_t>(length * kVocabulary), 0.0f);
        // With the ids {1, 4, 5}, rows 0 and 1 peak at id 11 and the scripted row starts at index
        // 2 * 12 = 24.
        for (std::int64_t row = 0; row + 1 < length; ++row) scores[static_cast<std::size_t>(row * kVocabulary + 11)] = 50.0f;
        std::vector<float> last(kVocabulary, 0.0f);
        if (step < lastScores.size()) last = lastScores[step];
        else last[2] = 1.0f;
        // A scripted row may hold at most kVocabulary numbers, because this copy starts at the
        // last row and would run past the buffer with more.
        std::copy(last.begin(), last.end(), scores.begin() + static_cast<std::ptrdiff_t>(step * kVocabulary));
        const std::vector<std::int64_t> shape{1, length, kVocabulary};
        if (type == KokoroTensor::ElementType::float16) {
            std::vector<std::uint16_t> half;
            for (const float s : scores) half.push_back(floatToHalf(s));
            return {{"logits", KokoroTensor::halfFloats(shape, half)}};
        }
        return {{"logits", KokoroTensor::floats(shape, scores)}};
    }
};

// The other scores are 0, so the score must be positive for the id to win, and the id must be
// below kVocabulary.
std::vector<float> peakAt(std::size_t id, float score = 5.0f) {
    std::vector<float> scores(kVocabulary, 0.0f);
    scores[id] = score;
    return scores;
}

class KokoroBartG2PTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    FakeLoader models;
    ScriptedDecoder decoder;
    bool encoderAnswers = true;
    KokoroBartG2P g2p;

    void SetUp() override {
        folder.folder("G2PEncoder.mlmodelc");
        folder.folder("G2PDecoder.mlmodelc");
        models.answers["G2PEncoder.mlmodelc"] = [this](const KokoroFeatures& in) -> KokoroFeatures {
            if (!encoderAnswers) return {};
            // The first state is the number of input ids, which ties the decoder's input to this
            // very encoder run: "ab" has four ids with start and end, giving 4.0.
            return {{"encoder_hidden_states", KokoroTensor::floats({1, 1, 2}, {static_cast<float>(in.at("input_ids").count()), 0.25f})}};
        };
        models.answers["G2PDecoder.mlmodelc"] = [this](const KokoroFeatures& in) { return decoder(in); };
        // Ids 0 to 2 and 9 to 11 have no phoneme. The key "+8" counts as 8, which the greedy test
        // relies on, while "x" is no number and is dropped.
        writeVocab(R"({"grapheme_to_id": {"a": 4, "b": 5, "<unk>": 9, "é": 6},
                       "id_to_phoneme": {"3": "ə", "4": "æ", "5": "b", "6": "ɛ", "7": "k", "+8": "ˈ", "x": "?"}})");
        load();
    }
    void writeVocab(const std::string& text) { folder.write("g2p_vocab.json", text); }
    void load() {
        g2p.load(folder.path() / "G2PEncoder.mlmodelc", folder.path() / "G2PDecoder.mlmodelc",
                 folder.path() / "g2p_vocab.json", models.loader());
    }
    const std::vector<KokoroFeatures>& encoderRuns() { return models.runsOf("G2PEncoder.mlmodelc"); }
    const std::vector<KokoroFeatures>& decoderRuns() { return models.runsOf("G2PDecoder.mlmodelc"); }
    // Needs at least one earlier encoder run, since back() on an empty list is undefined.
    std::vector<std::int32_t> lastEncoderIds() { return encoderRuns().back().at("input_ids").int32s; }
};

TEST_F(KokoroBartG2PTest, GreedyDecodingSpellsTheWord) {
    decoder.lastScores = {peakAt(4), peakAt(5), peakAt(8)};
    EXPECT_EQ(g2p.phonemes("ab"), "æbˈ");
    EXPECT_EQ(lastEncoderIds(), (std::vector<std::int32_t>{1, 4, 5, 2}));
    ASSERT_EQ(decoderRuns().size(), 4u);  // three ids, then the end id
    const KokoroFeatures& step = decoderRuns()[2];
    EXPECT_EQ(step.at("decoder_input_ids").int32s, (std::vector<std::int32_t>{1, 4, 5}));
    EXPECT_EQ(step.at("position_ids").int32s, (std::vector<std::int32_t>{0, 1, 2}));
    const float m = -std::numeric_limits<float>::max();
    // Row by row, position i may look at columns 0 to i and gets the lowest finite float for later
    // ones. Row 0 is therefore {0, m, m} and row 2 is all zeros.
    EXPECT_EQ(step.at("causal_mask").float32s, (std::vector<float>{0, m, m, 0, 0, m, 0, 0, 0}));
    EXPECT_EQ(step.at("causal_mask").shape, (std::vector<std::int64_t>{1, 3, 3}));
    EXPECT_EQ(step.at("encoder_hidden_states").float32s, (std::vector<float>{4.0f, 0.25f}));  // unchanged
}

TEST_F(KokoroBartG2PTest, EncoderIdsOfEachCharacter) {
    const std::vector<std::pair<std::string, std::vector<std::int32_t>>> cases{
        {"A", {1, 4, 2}},                 // missing, its lower case present
        {"z", {1, 9, 2}},                 // missing in both forms: "<unk>"
        {"e\u0301", {1, 6, 2}},           // a decomposed accent is one character, as the precomposed key
        {"", {1, 2}},                     // an empty word still runs the encoder
    };
    // With no script the decoder picks the end id at once, so these calls yield no text and only
    // the encoder's ids matter.
    for (const auto& [word, ids] : cases) {
        g2p.phonemes(word);
        EXPECT_EQ(lastEncoderIds(), ids) << word;
    }
    writeVocab(R"({"grapheme_to_id": {"a": 4}, "id_to_phoneme": {"4": "æ"}})");
    load();
    g2p.phonemes("aq");
    EXPECT_EQ(lastEncoderIds(), (std::vector<std::int32_t>{1, 4, 3, 2}));  // no "<unk>": id 3
}

TEST_F(KokoroBartG2PTest, WordLengthLimit) {
    decoder.lastScores = {peakAt(4)};
    // 62 characters plus the start and end ids fill exactly 64 positions; one more character is
    // refused.
    EXPECT_EQ(g2p.phonemes(std::string(62, 'a')), "æ");
    EXPECT_EQ(lastEncoderIds().size(), 64u);
    const std::size_t runs = encoderRuns().size();
    EXPECT_EQ(g2p.phonemes(std::string(63, 'a')), std::nullopt);
    EXPECT_EQ(encoderRuns().size(), runs);  // the models never ran
}

TEST_F(KokoroBartG2PTest, DecodingStopsAfterSixtyFourIds) {
    // None of the 100 scripted choices is the end id, so only the limit can stop the loop. Each id
    // costs one decoder run, and no run follows the 64th.
    decoder.lastScores.assign(100, peakAt(7));
    EXPECT_EQ(g2p.phonemes("a"), [] {
        std::string k;
        for (int i = 0; i < 64; ++i) k += "k";
        return k;
    }());
    EXPECT_EQ(decoderRuns().size(), 64u);
}

TEST_F(KokoroBartG2PTest, ChoosingAmongScores) {
    struct Case {
        const char* name;
        std::vector<float> scores;
        std::optional<std::string> expected;
    };
    std::vector<float> tie(kVocabulary, 0.0f);
    tie[6] = tie[4] = 3.0f;
    std::vector<float> notANumber = peakAt(5, 1.0f);
    // The NaN sits before the real peak at id 5. A search that once took it as the best score
    // would stay there, because every comparison with NaN is false.
    notANumber[3] = std::nanf("");
    std::vector<float> none(kVocabulary, -std::numeric_limits<float>::infinity());
    const std::vector<Case> cases{
        {"lowest id wins a tie", tie, "æ"},
        {"NaN never wins", notANumber, "b"},
        {"nothing beats minus infinity: id 0, the pad id", none, std::nullopt},
        {"end id first", peakAt(2), std::nullopt},
        {"start id is never text", peakAt(1), std::nullopt},
        {"an id without a phoneme", peakAt(10), std::nullopt},
    };
    for (const Case& c : cases) {
        decoder.lastScores = {c.scores};
        EXPECT_EQ(g2p.phonemes("a"), c.expected) << c.name;
    }
}

TEST_F(KokoroBartG2PTest, HalfFloatLogits) {
    decoder.type = KokoroTensor::ElementType::float16;
    decoder.lastScores = {peakAt(6), peakAt(7, 0.5f)};
    EXPECT_EQ(g2p.phonemes("a"), "ɛk");
}

TEST_F(KokoroBartG2PTest, FailuresGiveNothingAndNeverThrow) {
    decoder.lastScores = {peakAt(4), peakAt(5)};
    // The second step throws after "æ" was chosen. A throwing model discards the whole word,
    // unlike missing logits, which keep the ids found so far.
    decoder.throwAtStep = 1;
    EXPECT_EQ(g2p.phonemes("a"), std::nullopt);
    decoder.throwAtStep = -1;

    decoder.logits = false;  // decoding stops at once: nothing chosen
    EXPECT_EQ(g2p.phonemes("a"), std::nullopt);
    decoder.logits = true;

    encoderAnswers = false;
    EXPECT_EQ(g2p.phonemes("a"), std::nullopt);
    encoderAnswers = true;

    // Replacing the answer itself is followed by load(), whereas the flags above are read through
    // the fixture at each run and need none.
    models.answers["G2PEncoder.mlmodelc"] = [](const KokoroFeatures&) -> KokoroFeatures { throw std::runtime_error("x"); };
    load();
    EXPECT_EQ(g2p.phonemes("a"), std::nullopt);

    KokoroBartG2P empty;
    EXPECT_EQ(empty.phonemes("a"), std::nullopt);
}

TEST_F(KokoroBartG2PTest, MissingLogitsLaterKeepTheIdsSoFar) {
    struct StopAfterOne {
        ScriptedDecoder inner;
        KokoroFeatures operator()(const KokoroFeatures& in) const {
            if (in.at("decoder_input_ids").int32s.size() > 1) return {};
            return inner(in);
        }
    };
    // The decoder is copied here, so the script must be set on stop.inner, and before stop is
    // copied into the answers below.
    StopAfterOne stop{decoder};
    stop.inner.lastScores = {peakAt(6)};
    models.answers["G2PDecoder.mlmodelc"] = stop;
    load();
    EXPECT_EQ(g2p.phonemes("a"), "ɛ");
}

TEST_F(KokoroBartG2PTest, SpecialIdsFromTheVocabulary) {
    writeVocab(R"({"grapheme_to_id": {"a": 4}, "id_to_phoneme": {"4": "æ", "5": "b", "6": "ɛ", "0": "0", "1": "1", "2": "2"},
                   "bos_token_id": 5, "eos_token_id": 6, "pad_token_id": 4})");
    load();
    // Ids 0, 1 and 2 would end decoding or be left out under the default special ids. Here they
    // give "012", and the pad, start and end ids add nothing although 4, 5 and 6 have phonemes.
    decoder.lastScores = {peakAt(0), peakAt(1), peakAt(2), peakAt(4), peakAt(5), peakAt(6)};
    // Ids 0, 1 and 2 are plain phonemes now; 4 is the pad, 5 the start, 6 the end.
    EXPECT_EQ(g2p.phonemes("a"), "012");
    EXPECT_EQ(lastEncoderIds(), (std::vector<std::int32_t>{5, 4, 6}));
    EXPECT_EQ(decoderRuns().back().at("decoder_input_ids").int32s.front(), 5);

    // A string and a fraction are not accepted as ids, so start and end fall back to 1 and 2.
    writeVocab(R"({"grapheme_to_id": {"a": 4}, "id_to_phoneme": {"4": "æ"}, "bos_token_id": "5", "eos_token_id": 1.5})");
    load();
    decoder.lastScores = {peakAt(4)};
    EXPECT_EQ(g2p.phonemes("a"), "æ");
    EXPECT_EQ(lastEncoderIds(), (std::vector<std::int32_t>{1, 4, 2}));  // wrong types: the defaults
}

TEST_F(KokoroBartG2PTest, VocabularyFileCases) {
    decoder.lastScores = {peakAt(4)};
    // Keys that are no decimal number are dropped; the others stay.
    EXPECT_EQ(g2p.phonemes("a"), "æ");

    // A grapheme map with a value of the wrong type is ignored as a whole.
    writeVocab(R"({"grapheme_to_id": {"a": 4, "b": "5"}})");
    load();
    EXPECT_EQ(g2p.phonemes("b"), "æ");
    EXPECT_EQ(lastEncoderIds(), (std::vector<std::int32_t>{1, 5, 2}));  // the earlier map

    writeVocab("[1, 2, 3]");  // not an object: no error
    EXPECT_NO_THROW(load());

    // Text that is not JSON does throw, unlike valid JSON of the wrong shape.
    writeVocab("{\"grapheme_to_id\": ");
    EXPECT_THROW(load(), nlohmann::json::parse_error);

    KokoroBartG2P fresh;
    // A missing vocabulary file does not fail the load, but a missing model does, as the last
    // check shows.
    fs::remove(folder.path() / "g2p_vocab.json");
    fresh.load(folder.path() / "G2PEncoder.mlmodelc", folder.path() / "G2PDecoder.mlmodelc",
               folder.path() / "g2p_vocab.json", models.loader());
    EXPECT_EQ(fresh.phonemes("a"), std::nullopt);  // loaded, but no graphemes

    EXPECT_THROW(fresh.load(folder.path() / "G2PEncoder.mlmodelc", folder.path() / "Missing.mlmodelc",
                            folder.path() / "g2p_vocab.json", models.loader()),
                 std::runtime_error);
}

}  // namespace
}  // namespace tavlen
