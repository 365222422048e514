/*
 * Finds the voice model in a folder and runs it. The constructor walks a fixed list of names and
 * gives the first one that exists to the loader, and the model that comes back serves each later
 * predict call. predict gathers the named input tensors, adding fresh random phases and a default
 * speed, runs the model once and hands out the audio, its valid sample count and the durations. An
 * absent output ends in an inference error before any output is read.
 */
#include "TavlenKokoro/KokoroNetwork.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "TavlenKokoro/KokoroError.h"
#include "TavlenKokoro/KokoroFiles.h"

namespace tavlen {

namespace {

// Shortest clip lengths first: the smaller model is the quicker one.
constexpr const char* kCandidates[] = {"kokoro_5s", "kokoro_10s", "kokoro_15s", "kokoro"};

// A float count of samples as an integer, its fraction dropped; a count that is not finite or
// does not fit counts as none.
long long countFrom(double value) {
    if (!std::isfinite(value)) return 0;
    const double whole = std::trunc(value);
    // Casting a double outside the range of long long is undefined, and that range ends near
    // 9.223e18, so the limit sits a little inside it. A value of 120000.7 gives 120000, while
    // 9.2e18 already gives 0.
    if (whole >= 9.2e18 || whole <= -9.2e18) return 0;
    return static_cast<long long>(whole);
}

// Reads only the first element, in whichever type the model produced. front() needs a stored
// value, so predict turns away a length tensor whose count() is 0 before calling this. Integer
// values pass through unchecked, negative ones included.
long long validSampleCount(const KokoroTensor& lengths) {
    switch (lengths.type) {
        case KokoroTensor::ElementType::float16: return countFrom(halfToFloat(lengths.float16s.front()));
        case KokoroTensor::ElementType::int32: return lengths.int32s.front();
        case KokoroTensor::ElementType::float32: return countFrom(lengths.float32s.front());
        case KokoroTensor::ElementType::int64: return lengths.int64s.front();
    }
    return 0;
}

}  // namespace

KokoroNetwork::KokoroNetwork(const std::filesystem::path& modelDirectory, KokoroComputeUnits units,
                             const KokoroModelLoader& loader) {
    for (const char* name : kCandidates) {
        const std::filesystem::path candidate = modelDirectory / (std::string(name) + ".mlmodelc");
        if (!kokoro::existsAt(candidate)) continue;
        // The first candidate present decides: a damaged one is not passed over for the next.
        e2eModel = loader(candidate, units);
        if (!e2eModel) throw std::runtime_error("The voice model at " + kokoro::quotedPath(candidate) + " did not load.");
        return;
    }
    throw KokoroError::modelMissing("No Kokoro E2E model found in " + kokoro::quotedPath(modelDirectory));
}

KokoroNetwork::~KokoroNetwork() = default;

std::tuple<KokoroTensor, long long, KokoroTensor> KokoroNetwork::predict(const KokoroTensor& inputIds,
                                                                         const KokoroTensor& attentionMask,
                                                                         const KokoroTensor& refS,
                                                                         const std::optional<KokoroTensor>& speed) {
    std::random_device source;
    std::vector<float> phases(9);
    // The low 24 bits scaled by 2^-24 fit a float exactly, so each phase lies in [0, 1): 0xFFFFFF
    // becomes about 0.99999994 and cannot round up to 1.
    for (float& phase : phases) phase = static_cast<float>(source() & 0xFFFFFFu) * 0x1p-24f;

    KokoroFeatures inputs;
    inputs.emplace("input_ids", inputIds);
    inputs.emplace("attention_mask", attentionMask);
    inputs.emplace("ref_s", refS);
    inputs.emplace("random_phases", KokoroTensor::floats({1, 9}, std::move(phases)));
    inputs.emplace("speed", speed ? *speed : KokoroTensor::floats({1}, {1.0f}));

    KokoroFeatures outputs = e2eModel->predict(inputs);
    const auto audio = outputs.find("audio");
    const auto lengths = outputs.find("audio_length_samples");
    const auto durations = outputs.find("pred_dur");
    if (audio == outputs.end() || lengths == outputs.end() || durations == outputs.end() || lengths->second.count() == 0)
        throw KokoroError::inference("Missing output tensors");
    const long long count = validSampleCount(lengths->second);
    return {std::move(audio->second), count, std::move(durations->second)};
}

}  // namespace tavlen
