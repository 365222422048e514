/*
 * Produces speech samples from phoneme tokens, using a voice's style vector and the network.
 * Loading gathers the phonemizer, the optional grapheme-to-phoneme models, the voices and the
 * network from one folder, and throws if the vocabulary or all voices are missing. Synthesis pads
 * the tokens to a fixed length, marks the real ones in a mask, runs the network and trims its
 * audio to the valid part. It also returns a frame count per token and whether the audio buffer
 * was too short for them.
 */
#include "TavlenKokoro/KokoroEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/KokoroError.h"
#include "TavlenKokoro/KokoroFiles.h"
#include "TavlenKokoro/KokoroNetwork.h"
#include "TavlenKokoro/KokoroPhonemizer.h"

namespace tavlen {

namespace {

// A predicted duration in whole frames: halves away from zero, never negative; a value that
// is not finite or does not fit counts as none.
int framesOf(double duration) {
    // Checked before the cast, because converting NaN or an out-of-range double to int is
    // undefined. For example 2.5 gives 3 and 0.4 gives 0.
    if (!std::isfinite(duration)) return 0;
    const double rounded = std::round(duration);
    if (rounded <= 0 || rounded > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(rounded);
}

// One sample as a float whatever the element type; the index must lie below the tensor's count.
float sampleAt(const KokoroTensor& audio, std::size_t k) {
    switch (audio.type) {
        case KokoroTensor::ElementType::float16: return halfToFloat(audio.float16s[k]);
        case KokoroTensor::ElementType::float32: return audio.float32s[k];
        default: return static_cast<float>(audio.number(k));
    }
}

// Reads the JSON files directly inside "voices" and names each voice by its file name without the
// extension.
std::map<std::string, std::vector<float>> loadVoices(const std::filesystem::path& folder, std::size_t styleDim) {
    std::map<std::string, std::vector<float>> voices;
    std::error_code error;
    // The error-code form reports a missing folder through `error` instead of throwing, and the
    // loop's increment does the same.
    std::filesystem::directory_iterator entries(folder / "voices", error);
    if (error) return voices;  // a missing or unreadable folder holds no voices
    // A listing that fails part-way keeps the voices read so far.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path path = entries->path();
        if (path.extension() != ".json") continue;  // exactly "json": "JSON" is no voice file
        std::vector<float> embedding;
        try {
            embedding = KokoroEngine::loadEmbedding(path, styleDim);
        } catch (const std::exception&) {
            continue;  // an unreadable voice is left out; the others still load
        }
        // An empty result means the file parsed but held no usable embedding, so it is not listed
        // as a voice.
        if (!embedding.empty()) voices[path.stem().string()] = std::move(embedding);
    }
    return voices;
}

}  // namespace

KokoroEngine::KokoroEngine(std::unique_ptr<KokoroPhonemizer> phonemizer, std::unique_ptr<KokoroNetwork> network,
                           std::map<std::string, std::vector<float>> voiceEmbeddings)
    : phonemizer_(std::move(phonemizer)),
      network(std::move(network)),
      config(KokoroConfig::defaultConfig()),
      voiceEmbeddings(std::move(voiceEmbeddings)) {}

KokoroEngine::~KokoroEngine() = default;

// The vocabulary is checked first, as the phonemizer is built from it and the dictionaries are
// then added to that phonemizer. Errors from these steps or from the loader pass on to the caller.
std::unique_ptr<KokoroEngine> KokoroEngine::load(const std::filesystem::path& folder, KokoroComputeUnits units,
                                                 const KokoroModelLoader& loader) {
    const std::filesystem::path vocabFile = folder / "vocab_index.json";
    if (!kokoro::existsAt(vocabFile)) throw KokoroError::modelMissing("vocab_index.json not found");
    std::unique_ptr<KokoroPhonemizer> phonemizer = KokoroPhonemizer::loadVocab(vocabFile);
    phonemizer->loadDictionaries(folder);

    const std::filesystem::path encoder = folder / "G2PEncoder.mlmodelc";
    const std::filesystem::path decoder = folder / "G2PDecoder.mlmodelc";
    // The spelling models are optional but used only as a pair; with one of them absent, loading
    // goes on without either.
    if (kokoro::existsAt(encoder) && kokoro::existsAt(decoder))
        phonemizer->loadG2PModels(encoder, decoder, folder / "g2p_vocab.json", loader);

    const KokoroConfig& config = KokoroConfig::defaultConfig();
    auto voices = loadVoices(folder, static_cast<std::size_t>(config.styleDim));
    // Checked before the network is made, so a folder without voices fails early.
    if (voices.empty()) throw KokoroError::modelMissing("no voices found");

    auto network = std::make_unique<KokoroNetwork>(folder, units, loader);
    return std::unique_ptr<KokoroEngine>(
        new KokoroEngine(std::move(phonemizer), std::move(network), std::move(voices)));
}

// The first `maxCount` numbers of the "embedding" array. A missing array or an entry that is not a
// number gives an empty vector, while a file that cannot be read or parsed throws.
std::vector<float> KokoroEngine::loadEmbedding(const std::filesystem::path& file, std::size_t maxCount) {
    const nlohmann::json json = nlohmann::json::parse(kokoro::readModelFile(file, kokoro::kSmallFileBytes));
    if (!json.is_object()) return {};
    const auto found = json.find("embedding");
    if (found == json.end() || !found->is_array()) return {};
    std::vector<float> out;
    for (const nlohmann::json& value : *found) {
        if (!value.is_number()) return {};
        // Entries past the limit are still checked for type but not kept. With a limit of 256, an
        // array of 300 numbers gives its first 256, but a string at place 280 empties the result.
        if (out.size() < maxCount) {
            const double number = value.get<double>();
            // A number beyond a float's range would reach the network as infinity.
            if (!(std::fabs(number) <= std::numeric_limits<float>::max())) return {};
            out.push_back(static_cast<float>(number));
        }
    }
    return out;
}

std::vector<std::string> KokoroEngine::voices() const {
    std::vector<std::string> names;
    names.reserve(voiceEmbeddings.size());
    for (const auto& [name, embedding] : voiceEmbeddings) names.push_back(name);
    return names;  // the map keeps them in ascending order
}

// Throws for an unknown voice before it looks at the token count. Too many tokens are refused
// rather than cut, so each token passed in has its own entry in `frames`.
KokoroEngine::Output KokoroEngine::synthesize(const std::vector<int>& tokens, const std::string& voice, float speed) {
    const auto found = voiceEmbeddings.find(voice);
    if (found == voiceEmbeddings.end()) throw KokoroError::unknownVoice(voice);
    if (tokens.size() > static_cast<std::size_t>(maxTokens))
        throw KokoroError::inference("more than " + std::to_string(maxTokens) + " tokens");

    // The input tensors have the fixed shape 1 by `maxTokens`, so shorter input is filled up.
    const std::vector<int> padded = KokoroPhonemizer::pad(tokens, maxTokens);
    std::vector<std::int32_t> ids(padded.begin(), padded.end());
    std::vector<std::int32_t> mask(maxTokens, 0);
    // Ones for the caller's tokens and zeros for the padding: 5 tokens give 5 ones at the front.
    std::fill(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(tokens.size()), 1);
    std::vector<float> style(static_cast<std::size_t>(config.styleDim), 0.0f);
    // An embedding shorter than the style width leaves zeros at the end; a longer one is cut.
    std::copy_n(found->second.begin(), std::min(found->second.size(), style.size()), style.begin());

    auto [audio, validCount, durations] = network->predict(
        KokoroTensor::ints({1, maxTokens}, std::move(ids)), KokoroTensor::ints({1, maxTokens}, std::move(mask)),
        KokoroTensor::floats({1, config.styleDim}, std::move(style)), KokoroTensor::floats({1}, {speed}));

    Output output;
    // Taken before the audio is moved out below, because the truncation test at the end still
    // needs the full size.
    const std::size_t available = audio.count();
    // Never more than the buffer holds. A valid count of zero or less leaves the samples empty.
    const long long n = std::min<long long>(static_cast<long long>(available), validCount);
    if (n >= 1 && audio.type == KokoroTensor::ElementType::float32) {
        // The network's own samples, taken over rather than copied.
        output.samples = std::move(audio.float32s);
        // Can only shrink the buffer, as n is at most its size, so no made-up samples are added.
        output.samples.resize(static_cast<std::size_t>(n));
    } else if (n >= 1) {
        output.samples.resize(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < output.samples.size(); ++k) output.samples[k] = sampleAt(audio, k);
    }
    output.frames.reserve(tokens.size());
    long long totalFrames = 0;
    // Goes over the caller's tokens, not the padded ones. A token beyond the predicted durations
    // gets 0 frames, which keeps `frames` the same length as `tokens`.
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const int frames = k < durations.count() ? framesOf(durations.number(k)) : 0;
        output.frames.push_back(frames);
        totalFrames += frames;
    }
    // Compares the whole buffer, not the trimmed samples, with the length that the frames call
    // for. A buffer of exactly that length is not truncated.
    output.truncated = static_cast<long long>(available) < totalFrames * samplesPerFrame;
    return output;
}

}  // namespace tavlen
