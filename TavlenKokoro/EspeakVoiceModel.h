#pragma once
// This build's end-to-end voice model: the token ids go back to their phoneme symbols, the
// symbols become eSpeak NG phoneme names by the table of the voice's language, and eSpeak
// speaks them. The audio comes back at 24 kHz with a duration per input position taken from
// where eSpeak says each phoneme starts.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TavlenKokoro/KokoroModelRuntime.h"

namespace tavlen {

class EspeakVoiceModel : public KokoroModel {
public:
    static constexpr int outputRate = 24000;
    static constexpr int samplesPerFrame = 600;
    static constexpr std::size_t maxPositions = 512;

    // Reads "vocab_index.json" of the model folder; throws std::runtime_error naming the file.
    explicit EspeakVoiceModel(const std::filesystem::path& modelFolder);

    // Inputs "input_ids", "attention_mask", "ref_s" and optionally "speed"; outputs "audio",
    // "audio_length_samples" and "pred_dur". Throws KokoroError::inference for missing or
    // malformed inputs, platform::speech::SpeechError when eSpeak fails.
    KokoroFeatures predict(const KokoroFeatures& inputs) override;

    // The voice a style vector names: element 0 the voice (1-based in espeakVoiceNames(), en-us
    // when out of range), element 1 the variant (0 none, 1–7 m1–m7, 8–12 f1–f5), element 2 the
    // base pitch (0–99).
    struct Style {
        std::string voice = "en-us";
        std::string variant;
        int pitch = 50;
        bool operator==(const Style&) const = default;
    };
    static Style styleOf(const KokoroTensor& refS);

    // The phoneme string eSpeak is given for these ids in that voice, and for every phoneme
    // name in it the input position it stands for.
    struct Utterance {
        std::string mnemonics;
        std::vector<std::pair<std::string, std::size_t>> phonemes;
    };
    Utterance utterance(const std::vector<std::int64_t>& ids, const std::vector<bool>& spoken,
                        const std::string& voice) const;

    // Frames of `samplesPerFrame` per position from the phonemes' start samples, covering all of
    // `totalSamples`: each spoken position lasts until the next one starts; the time before the
    // first goes to the position before it (the start id).
    static std::vector<float> durations(const Utterance& utterance,
                                        const std::vector<std::pair<std::string, std::int64_t>>& events,
                                        std::size_t positions, std::int64_t totalSamples);

    const std::map<std::int64_t, std::string>& symbols() const { return idToSymbol_; }

private:
    std::map<std::int64_t, std::string> idToSymbol_;
};

}  // namespace tavlen
