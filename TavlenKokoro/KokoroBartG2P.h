#pragma once
// Spells out words no dictionary knows with an encoder-decoder grapheme-to-phoneme model,
// decoding greedily one phoneme id at a time. Empty until loaded; then always on the CPU.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TavlenKokoro/KokoroModelRuntime.h"

namespace tavlen {

class KokoroBartG2P {
public:
    KokoroBartG2P();
    virtual ~KokoroBartG2P();
    KokoroBartG2P(const KokoroBartG2P&) = delete;
    KokoroBartG2P& operator=(const KokoroBartG2P&) = delete;

    // Throws the runtime's and the file's errors; nothing is kept on failure.
    void load(const std::filesystem::path& encoderURL, const std::filesystem::path& decoderURL,
              const std::filesystem::path& vocabURL, const KokoroModelLoader& loader = defaultModelLoader());
    // The phoneme string of one lower-cased word, or nothing (also when no model is loaded).
    // Never throws.
    virtual std::optional<std::string> phonemes(std::string_view word);

private:
    std::unique_ptr<KokoroModel> g2pEncoder;
    std::unique_ptr<KokoroModel> g2pDecoder;
    std::map<std::string, long long, std::less<>> graphemeToId;
    std::map<long long, std::string> idToPhoneme;
    long long g2pBosId = 1;
    long long g2pEosId = 2;
    long long g2pPadId = 0;
};

}  // namespace tavlen
