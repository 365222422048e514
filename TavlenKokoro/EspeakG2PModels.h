#pragma once
// This build's grapheme-to-phoneme pair: eSpeak NG reads the word, and the two models hand its
// IPA over in the encoder-decoder tensors. The encoder turns the grapheme ids back into the
// word and returns the ids of eSpeak's phoneme symbols as "encoder_hidden_states"; the decoder
// scores, at every position of its input, the symbol that stands there in that list (the end
// id after the last), so greedy decoding spells eSpeak's reading out.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "TavlenKokoro/KokoroModelRuntime.h"

namespace tavlen {

// The ids of "g2p_vocab.json" that both models use.
struct EspeakG2PVocabulary {
    std::map<std::int64_t, std::string> idToGrapheme;
    std::map<std::string, std::int64_t, std::less<>> phonemeToId;
    std::int64_t bosId = 1;
    std::int64_t eosId = 2;
    std::int64_t padId = 0;
    std::int64_t size = 3;  // one past the largest id the decoder can score

    // Reads the model folder's "g2p_vocab.json"; throws std::runtime_error naming the file.
    static EspeakG2PVocabulary load(const std::filesystem::path& modelFolder);
};

class EspeakG2PEncoder : public KokoroModel {
public:
    EspeakG2PEncoder(const std::filesystem::path& modelFolder, std::string voice);
    // "input_ids" → "encoder_hidden_states" (int32, 1 × n phoneme ids).
    KokoroFeatures predict(const KokoroFeatures& inputs) override;

private:
    EspeakG2PVocabulary vocabulary_;
    std::string voice_;
};

class EspeakG2PDecoder : public KokoroModel {
public:
    explicit EspeakG2PDecoder(const std::filesystem::path& modelFolder);
    // "decoder_input_ids" (1 × L) and "encoder_hidden_states" → "logits" (float32, 1 × L × V).
    KokoroFeatures predict(const KokoroFeatures& inputs) override;

private:
    EspeakG2PVocabulary vocabulary_;
};

}  // namespace tavlen
