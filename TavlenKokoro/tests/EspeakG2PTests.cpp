/*
 * Runs the eSpeak-backed grapheme-to-phoneme models the way a caller would, and checks how the
 * loader and the vocabulary reader treat bad input. The first fixture loads an encoder and a
 * decoder from a prepared folder and decodes words greedily, comparing the result with the
 * espeak-ng command. The loader tests write model folders and vocabulary files of their own and
 * look at the errors, including their wording. The vocabulary test needs no model at all.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "MediaFixtures.h"
#include "TavlenKokoro/EspeakG2PModels.h"
#include "TavlenKokoro/KokoroError.h"
#include "TavlenKokoro/KokoroModelRuntime.h"
#include "TavlenKokoro/tests/EspeakTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/Graphemes.h"

namespace tavlen {
namespace {

namespace fs = std::filesystem;

class EspeakG2PTest : public testing::EspeakModelFolder {
protected:
    // The base SetUp has to come first, since the vocabulary and both models are taken from its
    // folder.
    void SetUp() override {
        EspeakModelFolder::SetUp();
        const nlohmann::json file = readJson(folder / "g2p_vocab.json");
        for (const auto& [grapheme, id] : file["grapheme_to_id"].items()) graphemeToId[grapheme] = id.get<int>();
        // JSON object keys are strings, so here the id has to be parsed from the key, while in the
        // grapheme table it is the value.
        for (const auto& [id, phoneme] : file["id_to_phoneme"].items()) idToPhoneme[std::stoi(id)] = phoneme.get<std::string>();
        const auto loader = defaultModelLoader();
        encoder = loader(candidate("G2PEncoder.mlmodelc", R"({"runtime": "espeak-ng", "model": "g2p-encoder", "voice": "en-us"})"),
                         KokoroComputeUnits::cpuOnly);
        decoder = loader(candidate("G2PDecoder.mlmodelc", R"({"runtime": "espeak-ng", "model": "g2p-decoder", "voice": "en-us"})"),
                         KokoroComputeUnits::cpuOnly);
    }

    // The word through both models as the grapheme-to-phoneme protocol runs them: start id,
    // grapheme ids, end id into the encoder; then greedy decoding, the whole sequence at every
    // step, until the end id or 64 ids.
    std::string phonemes(const std::string& word) {
        std::vector<std::int32_t> ids{1};
        // Graphemes, not bytes, are looked up, so the "ï" of "naïve" is one id. The loop condition
        // adds to b instead of subtracting from the size, which keeps it from wrapping if there
        // are no boundaries.
        const auto bounds = platform::text::graphemeBoundaries(word);
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const auto found = graphemeToId.find(word.substr(bounds[b], bounds[b + 1] - bounds[b]));
            // An unlisted grapheme still takes a place in the sequence; at() throws if the
            // vocabulary has no <unk> entry.
            ids.push_back(found != graphemeToId.end() ? found->second : graphemeToId.at("<unk>"));
        }
        ids.push_back(2);
        KokoroFeatures encoderIn;
        // A batch of one: "cat" makes a {1, 5} tensor of start, three letters and end, and an
        // empty word makes {1, 2}.
        encoderIn.emplace("input_ids", KokoroTensor::ints({1, static_cast<std::int64_t>(ids.size())}, ids));
        // The encoder runs once per word; its output is handed to every decoder step.
        const KokoroTensor hidden = encoder->predict(encoderIn).at("encoder_hidden_states");

        std::vector<std::int32_t> chosen{1};
        for (int step = 0; step < 64; ++step) {
            const auto length = static_cast<std::int64_t>(chosen.size());
            std::vector<std::int32_t> positions(chosen.size());
            std::vector<float> mask(chosen.size() * chosen.size());
            for (std::size_t r = 0; r < chosen.size(); ++r) {
                positions[r] = static_cast<std::int32_t>(r);
                // Row r holds 0 up to column r and the lowest finite float after it, so that no
                // position draws on a later one. With three ids, row 1 is 0, 0, lowest.
                for (std::size_t c = 0; c < chosen.size(); ++c)
                    mask[r * chosen.size() + c] = c <= r ? 0.0f : -std::numeric_limits<float>::max();
            }
            KokoroFeatures in;
            in.emplace("decoder_input_ids", KokoroTensor::ints({1, length}, chosen));
            in.emplace("encoder_hidden_states", hidden);
            in.emplace("position_ids", KokoroTensor::ints({1, length}, positions));
            in.emplace("causal_mask", KokoroTensor::floats({1, length, length}, mask));
            const KokoroTensor logits = decoder->predict(in).at("logits");
            EXPECT_EQ(logits.shape.size(), 3u);
            const auto width = static_cast<std::size_t>(logits.shape.back());
            std::size_t best = 0;
            float bestScore = -std::numeric_limits<float>::infinity();
            for (std::size_t v = 0; v < width; ++v) {
                // chosen grows by one id per step, so step is the index of its last position and
                // only that row of scores is read. At step 2 with a width of 100 these are the
                // values 200 to 299.
                const float score = logits.float32s.at(static_cast<std::size_t>(step) * width + v);
                // The strict comparison lets the lowest id win a tie.
                if (score > bestScore) {
                    bestScore = score;
                    best = v;
                }
            }
            // Leaving before the push keeps the end id out of chosen.
            if (best == 2) break;
            chosen.push_back(static_cast<std::int32_t>(best));
        }
        std::string out;
        // Starts at 1 to pass over the start id. The count check skips ids without a phoneme and
        // keeps operator[] from inserting empty entries for them.
        for (std::size_t k = 1; k < chosen.size(); ++k)
            if (idToPhoneme.count(chosen[k])) out += idToPhoneme[chosen[k]];
        return out;
    }

    std::map<std::string, int> graphemeToId;
    // Ordered by id, so the last key is the highest one; the test of the score width relies on
    // that.
    std::map<int, std::string> idToPhoneme;
    std::unique_ptr<KokoroModel> encoder;
    std::unique_ptr<KokoroModel> decoder;
};

TEST_F(EspeakG2PTest, wordsDecodeToEspeaksOwnIpa) {
    ORVIK_REQUIRE_TOOL("espeak-ng");
    for (const std::string word : {"cat", "through", "orvik", "naïve"}) {
        auto judged = mediatest::runTool({"espeak-ng", "-v", "en-us", "-q", "--ipa", word});
        // Takes off one character per pass, trailing newlines first and then leading blanks, until
        // neither is left. The test for empty comes first because back() and front() need a
        // character.
        while (!judged.out.empty() && (judged.out.back() == '\n' || judged.out.front() == ' ')) {
            if (judged.out.back() == '\n') judged.out.pop_back();
            else judged.out.erase(0, 1);
        }
        EXPECT_EQ(phonemes(word), judged.out) << word;
    }
    // The loop only shows that two outputs agree; these fixed readings pin down what they agree
    // on.
    EXPECT_EQ(phonemes("cat"), "kˈæt");
    EXPECT_EQ(phonemes("through"), "θɹˈuː");
}

TEST_F(EspeakG2PTest, anEmptyOrUnknownWordGivesNothing) {
    EXPECT_EQ(phonemes(""), "");
    EXPECT_EQ(phonemes("\u4E00\u4E01"), "");  // no grapheme of the vocabulary: only unknown ids
}

TEST_F(EspeakG2PTest, theDecoderScoresTheEndIdAfterTheLastPhoneme) {
    KokoroFeatures in;
    in.emplace("decoder_input_ids", KokoroTensor::ints({1, 3}, {1, 40, 41}));
    // The hidden states are given by hand as the phoneme ids 40 and 41. Each row scores the id
    // that follows its position: 40 after the start id, 41 after 40, and the end id 2 after 41.
    // Positions and mask are left out, and the run has to succeed without them.
    in.emplace("encoder_hidden_states", KokoroTensor::ints({1, 2}, {40, 41}));
    const KokoroTensor logits = decoder->predict(in).at("logits");
    ASSERT_EQ(logits.shape.size(), 3u);
    EXPECT_EQ(logits.shape[1], 3);
    const auto width = static_cast<std::size_t>(logits.shape[2]);
    // One score for each id from 0 up to the highest in the vocabulary.
    EXPECT_EQ(width, idToPhoneme.rbegin()->first + 1u);
    EXPECT_EQ(logits.float32s[0 * width + 40], 1.0f);
    EXPECT_EQ(logits.float32s[1 * width + 41], 1.0f);
    EXPECT_EQ(logits.float32s[2 * width + 2], 1.0f);
    // Missing inputs fail the run.
    EXPECT_THROW(decoder->predict({}), KokoroError);
    EXPECT_THROW(encoder->predict({}), KokoroError);
}

class EspeakLoaderTest : public testing::EspeakModelFolder {};

TEST_F(EspeakLoaderTest, foldersNoRuntimeOfThisBuildCanRunFailWithAPlainError) {
    const auto loader = defaultModelLoader();
    std::filesystem::create_directories(folder / "empty.mlmodelc");
    std::ofstream(folder / "plain.mlmodelc") << "not a folder";
    const std::vector<fs::path> refused{
        folder / "empty.mlmodelc",                                         // no model.json
        folder / "plain.mlmodelc",                                         // a plain file
        folder / "absent.mlmodelc",                                        // nothing at all
        candidate("coreml.mlmodelc", R"({"runtime": "coreml", "model": "e2e"})"),
        candidate("unknown.mlmodelc", R"({"runtime": "espeak-ng", "model": "vocoder"})"),
        candidate("broken.mlmodelc", R"({"runtime": "espeak-ng", )"),
        candidate("array.mlmodelc", R"(["espeak-ng"])"),
    };
    // Every path must give the same sentence, whatever is wrong with the folder. ADD_FAILURE
    // doesn't leave the loop, so one path that loads by mistake doesn't hide the others.
    for (const fs::path& path : refused) {
        try {
            loader(path, KokoroComputeUnits::all);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "This build of Orvik cannot run the voice model at " + path.string());
        }
    }
    // A long path is shown elided.
    const fs::path deep = folder / std::string(200, 'd') / "kokoro.mlmodelc";
    try {
        loader(deep, KokoroComputeUnits::all);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The folder name alone has 200 letters, so a message below 200 bytes proves the path was
        // shortened, and the ellipsis shows that the cut is marked.
        EXPECT_LT(std::string(e.what()).size(), 200u);
        EXPECT_NE(std::string(e.what()).find("\u2026"), std::string::npos);
    }
}

TEST_F(EspeakLoaderTest, aModelWithoutItsVocabularyFailsNamingTheFile) {
    const auto loader = defaultModelLoader();
    const fs::path e2e = candidate("kokoro.mlmodelc", R"({"runtime": "espeak-ng", "model": "e2e"})");
    const fs::path g2p = candidate("G2PDecoder.mlmodelc", R"({"runtime": "espeak-ng", "model": "g2p-decoder"})");
    fs::remove(folder / "vocab_index.json");
    fs::remove(folder / "g2p_vocab.json");
    // std::pair deduces const char* from both literals despite their different lengths, so the two
    // pairs share one type and can form a list.
    for (const auto& [path, name] : {std::pair{e2e, "vocab_index.json"}, std::pair{g2p, "g2p_vocab.json"}}) {
        try {
            loader(path, KokoroComputeUnits::all);
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // A vocabulary of another shape, or one id given to two symbols.
    std::ofstream(folder / "vocab_index.json") << R"([1, 2])";
    EXPECT_THROW(loader(e2e, KokoroComputeUnits::all), std::runtime_error);
    // The temporary stream closes at the end of the statement, so the loader reads the complete
    // text.
    std::ofstream(folder / "vocab_index.json", std::ios::trunc) << R"({"vocab": {"a": 5, "b": 5}})";
    EXPECT_THROW(loader(e2e, KokoroComputeUnits::all), std::runtime_error);
    // The symbols may also stand at the top level, without the "vocab" object around them.
    std::ofstream(folder / "vocab_index.json", std::ios::trunc) << R"({"a": 5, "b": 6})";
    EXPECT_NO_THROW(loader(e2e, KokoroComputeUnits::all));
    // An encoder for a voice eSpeak does not have.
    const fs::path klingon = candidate("G2PEncoder.mlmodelc", R"({"runtime": "espeak-ng", "model": "g2p-encoder", "voice": "tlh"})");
    // Puts back the file removed above, so that the failure below comes from the voice and not
    // from a missing vocabulary. copy_file would throw if the file were still there.
    std::filesystem::copy_file(resources() / "g2p_vocab.json", folder / "g2p_vocab.json");
    EXPECT_THROW(loader(klingon, KokoroComputeUnits::all), std::runtime_error);
}

TEST(EspeakG2PVocabularyTest, specialIdsAndKeysAreReadLeniently) {
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("orvik-g2p-vocab-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "g2p_vocab.json")
        << R"({"grapheme_to_id": {"a": 4, "b": "x"}, "id_to_phoneme": {"7": "æ", "+8": "b", "x9": "c"}})";
    // Missing special ids fall back to 1, 2 and 0. The grapheme with a text id and the key "x9"
    // are dropped, but "+8" is read as 8, which makes the size 8 + 1 = 9. A negative special id,
    // in contrast, is refused below.
    const EspeakG2PVocabulary vocabulary = EspeakG2PVocabulary::load(folder);
    EXPECT_EQ(vocabulary.bosId, 1);
    EXPECT_EQ(vocabulary.eosId, 2);
    EXPECT_EQ(vocabulary.padId, 0);
    EXPECT_EQ(vocabulary.idToGrapheme.size(), 1u);
    EXPECT_EQ(vocabulary.phonemeToId.size(), 2u);
    EXPECT_EQ(vocabulary.size, 9);
    std::ofstream(folder / "g2p_vocab.json", std::ios::trunc) << R"({"eos_token_id": -4})";
    EXPECT_THROW(EspeakG2PVocabulary::load(folder), std::runtime_error);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tavlen
