#pragma once
// The loaded voice engine: the phonemizer, the end-to-end network and one style vector per
// installed voice. Immutable once loaded; used on the voice queue only.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TavlenKokoro/KokoroConfig.h"
#include "TavlenKokoro/KokoroModelRuntime.h"

namespace tavlen {

class KokoroNetwork;
class KokoroPhonemizer;

class KokoroEngine {
public:
    static constexpr int sampleRate = 24000;
    static constexpr int samplesPerFrame = 600;
    static constexpr int maxTokens = 128;

    struct Output {
        std::vector<float> samples;
        std::vector<int> frames;  // one per input id, in frames of 600 samples
        bool truncated = false;
    };

    // Throws KokoroError or the platform's error; nothing is kept on failure.
    static std::unique_ptr<KokoroEngine> load(const std::filesystem::path& folder, KokoroComputeUnits units,
                                              const KokoroModelLoader& loader = defaultModelLoader());
    ~KokoroEngine();
    KokoroEngine(const KokoroEngine&) = delete;
    KokoroEngine& operator=(const KokoroEngine&) = delete;

    Output synthesize(const std::vector<int>& tokens, const std::string& voice, float speed);
    std::vector<std::string> voices() const;
    KokoroPhonemizer& phonemizer() const { return *phonemizer_; }

    // At most maxCount numbers of the file's "embedding"; empty when it has none.
    static std::vector<float> loadEmbedding(const std::filesystem::path& file, std::size_t maxCount);

private:
    KokoroEngine(std::unique_ptr<KokoroPhonemizer> phonemizer, std::unique_ptr<KokoroNetwork> network,
                 std::map<std::string, std::vector<float>> voiceEmbeddings);

    std::unique_ptr<KokoroPhonemizer> phonemizer_;
    std::unique_ptr<KokoroNetwork> network;
    KokoroConfig config;
    std::map<std::string, std::vector<float>> voiceEmbeddings;
};

}  // namespace tavlen
