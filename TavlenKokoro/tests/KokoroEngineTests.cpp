/*
 * Tests the speech engine, its network wrapper and its configuration with scripted model answers
 * in temporary folders. Loading reads the vocabulary, the voices, the optional grapheme models and
 * one network. Synthesis then pads the token ids to 128, looks up the voice's style numbers, runs
 * the network, and turns its answer into cut samples, frame counts and a truncation flag. The
 * scripted answer is read at each run, so a test may change it after loading, and the recorded
 * inputs show what reached the model. The configuration tests stand apart and cover its JSON form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/KokoroEngine.h"
#include "TavlenKokoro/KokoroError.h"
#include "TavlenKokoro/KokoroNetwork.h"
#include "TavlenKokoro/KokoroPhonemizer.h"
#include "TavlenKokoro/tests/FakeModels.h"
#include "platform/system/tests/JudgeRequirement.h"

namespace tavlen {
namespace {

using testing::FakeLoader;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Each number is first + k, so a value tells its own position: with 0.5 as the first, index 255
// holds 255.5. The extra "name" key shows that other keys do no harm.
std::string embeddingJson(std::size_t count, float first = 0.5f) {
    nlohmann::json numbers = nlohmann::json::array();
    for (std::size_t k = 0; k < count; ++k) numbers.push_back(first + static_cast<float>(k));
    return nlohmann::json{{"embedding", numbers}, {"name", "ignored"}}.dump();
}

// What the fake end-to-end model answers: the audio, its valid count and the durations.
struct NetworkAnswer {
    KokoroTensor audio = KokoroTensor::floats({1, 4}, {0.1f, -0.2f, 0.3f, 2.5f});
    KokoroTensor length = KokoroTensor::ints({1}, {4});
    // Zero durations give zero frames, so the default answer is never reported as truncated.
    KokoroTensor durations = KokoroTensor::floats({1, 128}, std::vector<float>(128, 0.0f));
    bool withDurations = true;

    KokoroFeatures operator()(const KokoroFeatures&) const {
        KokoroFeatures out{{"audio", audio}, {"audio_length_samples", length}};
        if (withDurations) out.emplace("pred_dur", durations);
        return out;
    }
};

class KokoroEngineTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    FakeLoader models;
    NetworkAnswer answer;

    void SetUp() override {
        folder.write("vocab_index.json", R"({"vocab": {"a": 43, " ": 16, "b": 44}})");
        // One voice is longer than the 256 style numbers and must be cut; the other has 10 and
        // must be filled up with zeros.
        folder.write("voices/af_heart.json", embeddingJson(300));
        folder.write("voices/zf_xiaoxiao.json", embeddingJson(10, 7.0f));
        folder.folder("kokoro_5s.mlmodelc");
        // Capturing the fixture rather than a copy of the answer lets a test change it after the
        // engine is loaded.
        models.answers["kokoro_5s.mlmodelc"] = [this](const KokoroFeatures& in) { return answer(in); };
    }

    std::unique_ptr<KokoroEngine> load(KokoroComputeUnits units = KokoroComputeUnits::all) {
        return KokoroEngine::load(folder.path(), units, models.loader());
    }
    const KokoroFeatures& lastRun() { return models.runsOf("kokoro_5s.mlmodelc").back(); }

    // Returns the KokoroError that the body throws, from loading or from synthesis. Another kind
    // of exception passes through and fails the test.
    static KokoroError loadError(const std::function<void()>& body) {
        try {
            body();
        } catch (const KokoroError& error) {
            return error;
        }
        ADD_FAILURE() << "no KokoroError";
        // Reached only after the failure is recorded; it gives the caller a value to compare.
        return KokoroError::inference("none");
    }
};

TEST_F(KokoroEngineTest, LoadsVoicesSortedAndCutToTheStyleWidth) {
    folder.write("voices/ZZ.JSON", embeddingJson(5));          // extension in capitals: no voice
    // A voice file that is empty, broken or of the wrong type is left out of the list and does not
    // fail the load, as long as a usable voice remains.
    folder.write("voices/empty.json", R"({"embedding": []})");
    folder.write("voices/broken.json", "{not json");
    folder.write("voices/words.json", R"({"embedding": [1, "two"]})");
    folder.write("voices/huge.json", R"({"embedding": [1e300]})");  // beyond a float
    folder.write("voices/notes.txt", embeddingJson(5));
    folder.folder("voices/folder.json");
    const auto engine = load();
    EXPECT_EQ(engine->voices(), (std::vector<std::string>{"af_heart", "zf_xiaoxiao"}));
    // The width is an upper bound: 300 numbers are cut to 256, but 10 stay 10. Filling up to the
    // full width happens in synthesis.
    EXPECT_EQ(KokoroEngine::loadEmbedding(folder.path() / "voices/af_heart.json", 256).size(), 256u);
    EXPECT_EQ(KokoroEngine::loadEmbedding(folder.path() / "voices/zf_xiaoxiao.json", 256).size(), 10u);
    EXPECT_TRUE(KokoroEngine::loadEmbedding(folder.path() / "voices/empty.json", 256).empty());
}

TEST_F(KokoroEngineTest, EmbeddingReaderErrorsAndEmptyResults) {
    // A file that is missing or is not JSON throws. Valid JSON without a list of numbers under
    // "embedding" gives an empty result instead, and true does not count as a number.
    EXPECT_ANY_THROW(KokoroEngine::loadEmbedding(folder.write("bad.json", "[1,"), 256));
    EXPECT_ANY_THROW(KokoroEngine::loadEmbedding(folder.path() / "missing.json", 256));
    for (const char* text : {"[1, 2]", R"({"embedding": 3})", R"({"other": [1]})", R"({"embedding": [true]})"})
        EXPECT_TRUE(KokoroEngine::loadEmbedding(folder.write("v.json", text), 256).empty()) << text;
    EXPECT_EQ(KokoroEngine::loadEmbedding(folder.write("v.json", "{\"embedding\": [1.5, -2, 3]}"), 2),
              (std::vector<float>{1.5f, -2.0f}));
}

TEST_F(KokoroEngineTest, LoadFailuresInOrder) {
    struct Case {
        const char* name;
        std::function<void(TemporaryFolder&)> damage;
        std::function<KokoroError(const fs::path&)> expected;
    };
    // The detail is captured by value because the returned function outlives this call's
    // parameter.
    auto missing = [](std::string detail) {
        return [detail](const fs::path&) { return KokoroError::modelMissing(detail); };
    };
    const std::vector<Case> cases{
        {"no vocabulary", [](TemporaryFolder& f) { fs::remove(f.path() / "vocab_index.json"); },
         missing("vocab_index.json not found")},
        {"vocabulary of another shape", [](TemporaryFolder& f) { f.write("vocab_index.json", "[1, 2]"); },
         missing("vocab_index.json has an unknown format")},
        {"no voices folder", [](TemporaryFolder& f) { fs::remove_all(f.path() / "voices"); },
         missing("no voices found")},
        {"no usable voice", [](TemporaryFolder& f) {
             fs::remove_all(f.path() / "voices");
             f.write("voices/a.json", R"({"embedding": []})");
             f.write("voices/b.txt", embeddingJson(3));
         },
         missing("no voices found")},
        {"no network", [](TemporaryFolder& f) { fs::remove_all(f.path() / "kokoro_5s.mlmodelc"); },
         [](const fs::path& at) { return KokoroError::modelMissing("No Kokoro E2E model found in " + at.string()); }},
    };
    for (const Case& c : cases) {
        TemporaryFolder local;
        // Here the vocabulary is a flat map, while the fixture nests it under "vocab"; both forms
        // load.
        local.write("vocab_index.json", R"({"a": 1})");
        local.write("voices/af_heart.json", embeddingJson(3));
        local.folder("kokoro_5s.mlmodelc");
        // Every case starts from a complete folder and breaks one thing, so the error can be
        // traced to that damage alone.
        c.damage(local);
        KokoroError error = loadError([&] { KokoroEngine::load(local.path(), KokoroComputeUnits::all, models.loader()); });
        EXPECT_EQ(error, c.expected(local.path())) << c.name << ": " << error.what();
    }
}

TEST_F(KokoroEngineTest, VocabularyParseErrorPassesThrough) {
    folder.write("vocab_index.json", "{\"a\": ");
    // Broken JSON reaches the caller as the parser's own exception and not as a KokoroError.
    EXPECT_THROW(load(), nlohmann::json::parse_error);
}

TEST_F(KokoroEngineTest, GraphemeModelsAreLoadedOnTheCpuOnlyWhenBothArePresent) {
    folder.folder("G2PEncoder.mlmodelc");
    auto engine = load(KokoroComputeUnits::cpuAndGPU);
    // Only the encoder: the step is skipped.
    EXPECT_EQ(models.loads, (std::vector<std::pair<std::string, KokoroComputeUnits>>{
                                {"kokoro_5s.mlmodelc", KokoroComputeUnits::cpuAndGPU}}));

    folder.folder("G2PDecoder.mlmodelc");
    // Drops the record of the first engine, so the next comparison sees one load only.
    models.loads.clear();
    const auto empty = [](const KokoroFeatures&) { return KokoroFeatures{}; };
    models.answers["G2PEncoder.mlmodelc"] = empty;
    models.answers["G2PDecoder.mlmodelc"] = empty;
    engine = load(KokoroComputeUnits::cpuAndGPU);
    // The requested units apply to the network alone. Both grapheme models go to the CPU whatever
    // the caller asks for, and they are loaded before the network.
    EXPECT_EQ(models.loads, (std::vector<std::pair<std::string, KokoroComputeUnits>>{
                                {"G2PEncoder.mlmodelc", KokoroComputeUnits::cpuOnly},
                                {"G2PDecoder.mlmodelc", KokoroComputeUnits::cpuOnly},
                                {"kokoro_5s.mlmodelc", KokoroComputeUnits::cpuAndGPU}}));

    // A grapheme model that cannot be loaded fails the engine's load.
    models.answers.erase("G2PDecoder.mlmodelc");
    EXPECT_THROW(load(), std::runtime_error);
}

TEST_F(KokoroEngineTest, SynthesisInputs) {
    auto engine = load();
    engine->synthesize({1, 43, 16, 44, 2}, "zf_xiaoxiao", 1.3f);
    const KokoroFeatures& in = lastRun();
    // The five ids arrive unchanged, with no start or end id added, and zeros fill the rest. The
    // mask marks the same five positions with 1.
    std::vector<std::int32_t> ids(128, 0);
    ids[0] = 1, ids[1] = 43, ids[2] = 16, ids[3] = 44, ids[4] = 2;
    EXPECT_EQ(in.at("input_ids").int32s, ids);
    EXPECT_EQ(in.at("input_ids").shape, (std::vector<std::int64_t>{1, 128}));
    std::vector<std::int32_t> mask(128, 0);
    std::fill(mask.begin(), mask.begin() + 5, 1);
    EXPECT_EQ(in.at("attention_mask").int32s, mask);
    EXPECT_EQ(in.at("attention_mask").type, KokoroTensor::ElementType::int32);
    const KokoroTensor& style = in.at("ref_s");
    EXPECT_EQ(style.shape, (std::vector<std::int64_t>{1, 256}));
    ASSERT_EQ(style.float32s.size(), 256u);
    EXPECT_EQ(style.float32s[0], 7.0f);
    // This voice starts at 7, so its tenth and last number is 7 + 9 = 16.
    EXPECT_EQ(style.float32s[9], 16.0f);
    EXPECT_EQ(style.float32s[10], 0.0f);  // beyond the voice's own numbers
    EXPECT_EQ(in.at("speed").float32s, (std::vector<float>{1.3f}));
    EXPECT_EQ(in.at("speed").shape, (std::vector<std::int64_t>{1}));

    // Exactly 128 ids are allowed and leave no padding, so the mask is all ones.
    engine->synthesize(std::vector<int>(128, 5), "af_heart", 0.2f);
    EXPECT_EQ(lastRun().at("attention_mask").int32s, std::vector<std::int32_t>(128, 1));
    EXPECT_EQ(lastRun().at("ref_s").float32s[255], 255.5f);
    EXPECT_EQ(lastRun().at("speed").float32s, (std::vector<float>{0.2f}));  // no speed is refused
}

TEST_F(KokoroEngineTest, SynthesisRefusals) {
    auto engine = load();
    // 200 ids are too many as well, yet the error names the voice, so the voice is looked up
    // before the length is checked.
    EXPECT_EQ(loadError([&] { engine->synthesize(std::vector<int>(200, 5), "nobody", 1.0f); }),
              KokoroError::unknownVoice("nobody"));
    const KokoroError tooMany = loadError([&] { engine->synthesize(std::vector<int>(129, 5), "af_heart", 1.0f); });
    EXPECT_EQ(tooMany, KokoroError::inference("more than 128 tokens"));
    EXPECT_EQ(tooMany.errorDescription(), "Orvik's voice model failed: more than 128 tokens");
    // Both refusals come before the network runs.
    EXPECT_TRUE(models.runsOf("kokoro_5s.mlmodelc").empty());
    // The engine stays usable after a refusal.
    EXPECT_NO_THROW(engine->synthesize({1, 2}, "af_heart", 1.0f));
}

TEST_F(KokoroEngineTest, EmptyTokenListRunsWithAnEmptyMask) {
    auto engine = load();
    const KokoroEngine::Output out = engine->synthesize({}, "af_heart", 1.0f);
    EXPECT_EQ(lastRun().at("attention_mask").int32s, std::vector<std::int32_t>(128, 0));
    EXPECT_TRUE(out.frames.empty());
    EXPECT_FALSE(out.truncated);
    EXPECT_EQ(out.samples, (std::vector<float>{0.1f, -0.2f, 0.3f, 2.5f}));  // not clamped
}

TEST_F(KokoroEngineTest, DurationsRoundHalfAwayFromZeroAndNeverNegative) {
    // 2.5 tells the rounding rules apart, since rounding to even would give 2. -2.6 rounds to -3
    // and is raised to 0. NaN, infinity and 1e20, which no int can hold, also become 0.
    const std::vector<std::pair<double, int>> cases{
        {2.5, 3}, {-0.4, 0}, {-2.6, 0}, {0.49, 0}, {3.5, 4}, {7.0, 7},
        {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 0}, {1e20, 0}};
    // The other positions hold 9, so reading past the given ids would show up as extra or wrong
    // frames.
    std::vector<float> durations(128, 9.0f);  // padded positions are not read
    for (std::size_t k = 0; k < cases.size(); ++k) durations[k] = static_cast<float>(cases[k].first);
    answer.durations = KokoroTensor::floats({1, 128}, durations);
    auto engine = load();
    const auto out = engine->synthesize(std::vector<int>(cases.size(), 5), "af_heart", 1.0f);
    ASSERT_EQ(out.frames.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(out.frames[k], cases[k].second) << cases[k].first;

    // Durations of other element types, and a tensor shorter than the ids.
    answer.durations = KokoroTensor::longs({1, 2}, {4, -3});
    EXPECT_EQ(load()->synthesize({1, 5, 2}, "af_heart", 1.0f).frames, (std::vector<int>{4, 0, 0}));
    answer.durations = KokoroTensor::halfFloats({1, 1}, {floatToHalf(1.5f)});
    EXPECT_EQ(load()->synthesize({1, 2}, "af_heart", 1.0f).frames, (std::vector<int>{2, 0}));
}

TEST_F(KokoroEngineTest, SamplesCutToTheValidCountAndTruncation) {
    struct Case {
        std::size_t audioSamples;
        KokoroTensor length;
        float framesEach;  // over 10 ids
        std::size_t samples;
        bool truncated;
    };
    // A frame stands for 600 samples, and truncation means that the frames need more than the
    // audio tensor holds: 210 * 600 = 126000 exceeds 120000, while 200 * 600 equals it. The valid
    // count of 50000 plays no part in that, or the second case would be truncated too.
    const std::vector<Case> cases{
        {120000, KokoroTensor::ints({1}, {50000}), 21.0f, 50000, true},    // 210 frames: 126,000 samples
        {120000, KokoroTensor::ints({1}, {50000}), 20.0f, 50000, false},   // 200 frames: exactly the audio
        {1000, KokoroTensor::ints({1}, {5000}), 0.0f, 1000, false},        // the tensor is the bound
        {1000, KokoroTensor::ints({1}, {0}), 0.0f, 0, false},
        {1000, KokoroTensor::ints({1}, {-7}), 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<float> audio(c.audioSamples);
        // Each sample holds its own index, so the last one shows that the cut keeps the beginning
        // of the audio.
        for (std::size_t k = 0; k < audio.size(); ++k) audio[k] = static_cast<float>(k);
        answer.audio = KokoroTensor::floats({1, static_cast<std::int64_t>(audio.size())}, audio);
        answer.length = c.length;
        std::vector<float> durations(128, 0.0f);
        std::fill(durations.begin(), durations.begin() + 10, c.framesEach);
        answer.durations = KokoroTensor::floats({1, 128}, durations);
        const auto out = load()->synthesize(std::vector<int>(10, 5), "af_heart", 1.0f);
        EXPECT_EQ(out.samples.size(), c.samples) << c.audioSamples;
        EXPECT_EQ(out.truncated, c.truncated) << c.audioSamples;
        if (!out.samples.empty()) {
            EXPECT_EQ(out.samples.back(), static_cast<float>(c.samples - 1));
        }
    }
}

TEST_F(KokoroEngineTest, HalfFloatAudioIsWidened) {
    answer.audio = KokoroTensor::halfFloats({1, 3}, {floatToHalf(0.5f), floatToHalf(-1.25f), floatToHalf(3.0f)});
    // The count may be a float, and its fraction is dropped: 2.9 keeps two of the three samples.
    answer.length = KokoroTensor::floats({1}, {2.9f});
    EXPECT_EQ(load()->synthesize({1, 2}, "af_heart", 1.0f).samples, (std::vector<float>{0.5f, -1.25f}));
}

TEST_F(KokoroEngineTest, ErrorDescriptions) {
    EXPECT_EQ(KokoroError::modelMissing("no voices found").errorDescription(),
              "Orvik's voice model is incomplete: no voices found");
    EXPECT_EQ(KokoroError::unknownVoice("af_x").errorDescription(),
              "There is no voice called af_x in Orvik's voice model.");
    // Errors with the same detail but of different kinds are not equal.
    EXPECT_FALSE(KokoroError::inference("x") == KokoroError::modelMissing("x"));
}

// --- the network on its own ---

class KokoroNetworkTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    FakeLoader models;
    NetworkAnswer answer;

    // Builds a new network from the folder's present content, so the model folders and their
    // answers must be set up first.
    std::unique_ptr<KokoroNetwork> network(KokoroComputeUnits units = KokoroComputeUnits::all) {
        return std::make_unique<KokoroNetwork>(folder.path(), units, models.loader());
    }
    void serve(const std::string& name) {
        models.answers[name] = [this](const KokoroFeatures& in) { return answer(in); };
    }
    // Feeds zero tensors of the expected shapes, as these tests look only at the outputs and the
    // inputs the network adds. Without a speed, the network's default is used.
    std::tuple<KokoroTensor, long long, KokoroTensor> run(KokoroNetwork& net,
                                                          std::optional<KokoroTensor> speed = std::nullopt) {
        return net.predict(KokoroTensor::ints({1, 128}, std::vector<std::int32_t>(128, 0)),
                           KokoroTensor::ints({1, 128}, std::vector<std::int32_t>(128, 0)),
                           KokoroTensor::floats({1, 256}, std::vector<float>(256, 0.0f)), speed);
    }
};

TEST_F(KokoroNetworkTest, TheFirstExistingCandidateIsLoaded) {
    // Both folders exist and both have answers, so the single recorded load shows that the 10s
    // name is tried before the plain one and that the search ends there.
    folder.folder("kokoro_10s.mlmodelc");
    folder.folder("kokoro.mlmodelc");
    serve("kokoro_10s.mlmodelc");
    serve("kokoro.mlmodelc");
    network(KokoroComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(models.loads, (std::vector<std::pair<std::string, KokoroComputeUnits>>{
                                {"kokoro_10s.mlmodelc", KokoroComputeUnits::cpuAndNeuralEngine}}));
}

TEST_F(KokoroNetworkTest, ADamagedFirstCandidateIsNotSkipped) {
    folder.folder("kokoro_5s.mlmodelc");  // no answer: its load fails
    folder.folder("kokoro_10s.mlmodelc");
    serve("kokoro_10s.mlmodelc");
    EXPECT_THROW(network(), std::runtime_error);
    // One recorded load means that the intact 10s model was never tried after the failure.
    EXPECT_EQ(models.loads.size(), 1u);
}

TEST_F(KokoroNetworkTest, APlainFileCountsAsACandidate) {
    // Only existence is checked, not whether the path is a folder, so this file is chosen ahead of
    // the usable kokoro.mlmodelc and its load fails.
    folder.write("kokoro_15s.mlmodelc", "not a model");
    folder.folder("kokoro.mlmodelc");
    serve("kokoro.mlmodelc");
    EXPECT_THROW(network(), std::runtime_error);
    EXPECT_EQ(models.loads.front().first, "kokoro_15s.mlmodelc");
}

TEST_F(KokoroNetworkTest, NoCandidate) {
    // This name is not among the candidates, so the folder counts as having no model.
    folder.folder("kokoro_20s.mlmodelc");
    try {
        network();
        FAIL();
    } catch (const KokoroError& error) {
        EXPECT_EQ(error, KokoroError::modelMissing("No Kokoro E2E model found in " + folder.path().string()));
    }
}

TEST_F(KokoroNetworkTest, RandomPhasesAndDefaultSpeed) {
    folder.folder("kokoro.mlmodelc");
    serve("kokoro.mlmodelc");
    auto net = network();
    run(*net);
    run(*net, KokoroTensor::floats({1}, {0.8f}));
    const auto& runs = models.runsOf("kokoro.mlmodelc");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].at("speed").float32s, (std::vector<float>{1.0f}));
    EXPECT_EQ(runs[1].at("speed").float32s, (std::vector<float>{0.8f}));
    std::set<float> seen;
    for (const auto& inputs : runs) {
        const KokoroTensor& phases = inputs.at("random_phases");
        EXPECT_EQ(phases.shape, (std::vector<std::int64_t>{1, 9}));
        ASSERT_EQ(phases.float32s.size(), 9u);
        for (const float phase : phases.float32s) {
            EXPECT_GE(phase, 0.0f);
            EXPECT_LT(phase, 1.0f);
            // 16777216 is 2^24, so each phase has to be a whole multiple of 2^-24, which a float
            // holds exactly.
            EXPECT_EQ(phase * 16777216.0f, std::floor(phase * 16777216.0f));  // 24 random bits
            seen.insert(phase);
        }
        // The five are the ids, the mask, the style, the speed and the phases, so the speed is
        // sent even when the caller leaves it out.
        EXPECT_EQ(inputs.size(), 5u);
    }
    // A second run repeating the first could give at most 9 distinct values. Asking for more than
    // 9 and not for 18 leaves room for chance duplicates.
    EXPECT_GT(seen.size(), 9u);  // every run draws anew
}

TEST_F(KokoroNetworkTest, ValidCountByElementType) {
    folder.folder("kokoro.mlmodelc");
    serve("kokoro.mlmodelc");
    auto net = network();
    // Fractions are cut and not rounded, so 50000.7 gives 50000. 1000.5 can be held exactly as a
    // half float. NaN and 1e30, which is beyond a long long, count as 0.
    const std::vector<std::pair<KokoroTensor, long long>> cases{
        {KokoroTensor::floats({1}, {50000.7f}), 50000},
        {KokoroTensor::floats({1, 2}, {12.9f, 99.0f}), 12},  // only the first element counts
        {KokoroTensor::ints({1}, {48000}), 48000},
        {KokoroTensor::halfFloats({1}, {floatToHalf(1000.5f)}), 1000},
        {KokoroTensor::longs({1}, {70000}), 70000},
        {KokoroTensor::floats({1}, {std::nanf("")}), 0},
        {KokoroTensor::floats({1}, {1e30f}), 0},
    };
    for (const auto& [tensor, expected] : cases) {
        answer.length = tensor;
        EXPECT_EQ(std::get<1>(run(*net)), expected) << tensor.number(0);
    }
}

TEST_F(KokoroNetworkTest, MissingOutputs) {
    folder.folder("kokoro.mlmodelc");
    serve("kokoro.mlmodelc");
    auto net = network();
    answer.withDurations = false;
    for (int attempt = 0; attempt < 2; ++attempt) {  // every run fails, the network stays
        try {
            run(*net);
            FAIL();
        } catch (const KokoroError& error) {
            EXPECT_EQ(error, KokoroError::inference("Missing output tensors"));
        }
    }
    answer.withDurations = true;
    // The tensor is present but has no element to read, which is an error too and not a count of
    // 0.
    answer.length = KokoroTensor::ints({1}, {});
    EXPECT_THROW(run(*net), KokoroError);
    // A good answer on the same network object shows that the earlier failures left nothing
    // behind.
    answer.length = KokoroTensor::ints({1}, {3});
    EXPECT_EQ(std::get<1>(run(*net)), 3);

    models.answers["kokoro.mlmodelc"] = [](const KokoroFeatures&) -> KokoroFeatures {
        throw std::runtime_error("prediction failed");
    };
    // Empty tensors are enough here because the model throws before reading them, and its
    // exception reaches the caller.
    EXPECT_THROW(network()->predict({}, {}, {}, std::nullopt), std::runtime_error);
}

// --- the model description ---

TEST(KokoroConfigTest, JsonRoundTripAndRequiredKeys) {
    const nlohmann::json json = KokoroConfig::defaultConfig().toJson();
    EXPECT_EQ(KokoroConfig::fromJson(json), KokoroConfig::defaultConfig());
    nlohmann::json extra = json;
    extra["comment"] = "ignored";
    // Replacing a value proves that fromJson reads the key and does not fall back to the default,
    // which is 256.
    extra["styleDim"] = 128;
    EXPECT_EQ(KokoroConfig::fromJson(extra).styleDim, 128);
    for (const char* key : {"sampleRate", "maxPhonemeLength", "styleDim", "languages"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW(KokoroConfig::fromJson(missing), nlohmann::json::exception) << key;
    }
    nlohmann::json wrong = json;
    wrong["sampleRate"] = "24000";
    EXPECT_THROW(KokoroConfig::fromJson(wrong), nlohmann::json::exception);
    wrong = json;
    // A single entry of the wrong type makes the whole list invalid.
    wrong["languages"] = {"en", 3};
    EXPECT_THROW(KokoroConfig::fromJson(wrong), nlohmann::json::exception);
    wrong = json;
    // 2^40 does not fit a 32-bit integer and must be refused; a plain conversion could quietly
    // shorten it.
    wrong["styleDim"] = 1ll << 40;
    EXPECT_THROW(KokoroConfig::fromJson(wrong), nlohmann::json::exception);
}

TEST(KokoroConfigTest, JqReadsTheWrittenForm) {
    ORVIK_REQUIRE_TOOL("jq");
    TemporaryFolder folder;
    const fs::path file = folder.write("config.json", KokoroConfig::defaultConfig().toJson().dump());
    const std::string command =
        "jq -e '(keys | length) == 4 and .sampleRate == 24000 and .maxPhonemeLength == 128 and .styleDim == 256 "
        "and .languages == [\"en\",\"fr\",\"es\",\"ja\",\"zh\",\"hi\",\"pt\",\"it\"]' '" +
        file.string() + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace tavlen
