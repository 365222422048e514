#pragma once
// What the speaking tests share: a speaker that tokenizes word by word with as many ids per word
// as a test asks and answers with loud audio whose damage a test chooses, and a model folder
// with a fake network for the real engine.
#include "Tavlen/voice/speech/KokoroPieceReader.h"
#include "TavlenKokoro/KokoroModelRuntime.h"
#include "TavlenKokoro/KokoroPhonemizer.h"
#include "platform/system/AtomicFile.h"
#include "platform/text/Utf16.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace voicetest {

// Words are runs between spaces; each gives `idsPerWord` ids (or its own count from `wordIds`)
// and one unit. "ja" reads the whole text as one unit, as the Japanese reader does.
class FakeSpeaker : public tavlen::KokoroSpeaker {
public:
    struct Call {
        std::vector<int> ids;
        std::string voice;
        float speed = 1;
    };

    int idsPerWord = 3;
    std::map<std::string, int> wordIds;
    int framesPerId = 4;     // frames of every word id at speed 1
    bool speedScalesFrames = true;
    std::function<int(float speed)> wordFrames;  // frames of every word id, when set
    float level = 0.5f;       // amplitude of the (square) audio
    // Called on the samples of call k (from 0) before they are returned; may damage or cut them.
    std::function<void(std::size_t call, std::vector<float>& samples, const std::vector<int>& frames)> damage;
    std::vector<Call> calls;
    std::vector<std::string> tokenized;

    tavlen::KokoroTokens tokens(std::string_view text, std::string_view language) override {
        tokenized.emplace_back(text);
        tavlen::KokoroTokens out;
        out.ids.push_back(tavlen::KokoroPhonemizer::bosId);
        const std::u16string units = platform::text::toUtf16(text);
        if (language == "ja") {
            const int n = countOf(std::string(text));
            if (n > 0) {
                for (int k = 0; k < n; ++k) out.ids.push_back(10);
                out.units.push_back({{0, static_cast<std::int64_t>(units.size())}, {1, 1 + n}});
            }
            out.ids.push_back(tavlen::KokoroPhonemizer::eosId);
            return out;
        }
        std::size_t at = 0;
        while (at < units.size()) {
            while (at < units.size() && units[at] == u' ') ++at;
            std::size_t end = at;
            while (end < units.size() && units[end] != u' ') ++end;
            if (end > at) {
                const std::string word = platform::text::toUtf8(std::u16string_view(units).substr(at, end - at));
                const int n = countOf(word);
                const auto first = static_cast<std::int64_t>(out.ids.size());
                for (int k = 0; k < n; ++k) out.ids.push_back(10);
                if (n > 0)
                    out.units.push_back({{static_cast<std::int64_t>(at), static_cast<std::int64_t>(end)},
                                         {first, first + n}});
            }
            at = end;
        }
        out.ids.push_back(tavlen::KokoroPhonemizer::eosId);
        return out;
    }

    tavlen::KokoroEngine::Output synthesize(const std::vector<int>& ids, const std::string& voice, float speed) override {
        calls.push_back({ids, voice, speed});
        tavlen::KokoroEngine::Output out;
        const double scale = speedScalesFrames ? 1.0 / speed : 1.0;
        long long total = 0;
        for (int id : ids) {
            const bool edge = id == tavlen::KokoroPhonemizer::bosId || id == tavlen::KokoroPhonemizer::eosId;
            const int f = edge ? 0 : wordFrames ? wordFrames(speed) : static_cast<int>(std::lround(framesPerId * scale));
            out.frames.push_back(f);
            total += f;
        }
        out.samples.resize(static_cast<std::size_t>(total * 600));
        for (std::size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = (i / 20) % 2 ? level : -level;
        if (damage) damage(calls.size() - 1, out.samples, out.frames);
        return out;
    }

private:
    int countOf(const std::string& word) const {
        if (const auto found = wordIds.find(word); found != wordIds.end()) return found->second;
        return idsPerWord;
    }
};

// Sample index where id `k` starts, for audio made by FakeSpeaker.
inline std::int64_t idStart(const std::vector<int>& frames, std::size_t k) {
    std::int64_t c = 0;
    for (std::size_t i = 0; i < k && i < frames.size(); ++i) c += frames[i];
    return c * 600;
}

// A network stand-in: "pred_dur" gives every real id `framesPerId` frames (0 for the start and
// end ids), "audio" a loud square wave of that length. Counts loads and releases.
struct FakeNetworkCounters {
    std::atomic<int> loads{0};
    std::atomic<int> released{0};
    std::atomic<int> runs{0};
};

class FakeVoiceModel : public tavlen::KokoroModel {
public:
    explicit FakeVoiceModel(std::shared_ptr<FakeNetworkCounters> counters) : counters_(std::move(counters)) {}
    ~FakeVoiceModel() override { ++counters_->released; }

    tavlen::KokoroFeatures predict(const tavlen::KokoroFeatures& inputs) override {
        ++counters_->runs;
        const tavlen::KokoroTensor& ids = inputs.at("input_ids");
        const tavlen::KokoroTensor& mask = inputs.at("attention_mask");
        std::vector<float> durations(128, 0);
        long long frames = 0;
        for (std::size_t k = 0; k < 128 && k < ids.count(); ++k) {
            if (mask.number(k) == 0) continue;
            const auto id = static_cast<int>(ids.number(k));
            const float d = id == tavlen::KokoroPhonemizer::bosId || id == tavlen::KokoroPhonemizer::eosId ? 0.0f : 3.0f;
            durations[k] = d;
            frames += static_cast<long long>(d);
        }
        std::vector<float> audio(static_cast<std::size_t>(frames * 600));
        for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = (i / 20) % 2 ? 0.4f : -0.4f;
        const auto n = static_cast<std::int64_t>(audio.size());
        tavlen::KokoroFeatures out;
        out.emplace("audio", tavlen::KokoroTensor::floats({1, n}, std::move(audio)));
        out.emplace("audio_length_samples", tavlen::KokoroTensor::ints({1}, {static_cast<std::int32_t>(n)}));
        out.emplace("pred_dur", tavlen::KokoroTensor::floats({1, 128}, std::move(durations)));
        return out;
    }

private:
    std::shared_ptr<FakeNetworkCounters> counters_;
};

inline tavlen::KokoroModelLoader fakeLoader(std::shared_ptr<FakeNetworkCounters> counters) {
    return [counters](const std::filesystem::path&, tavlen::KokoroComputeUnits) -> std::unique_ptr<tavlen::KokoroModel> {
        ++counters->loads;
        return std::make_unique<FakeVoiceModel>(counters);
    };
}

// A model folder the engine loads: a vocabulary of the Latin letters, the space and the marks,
// one voice "af_heart" and the network's folder.
inline void writeModelFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "voices");
    std::filesystem::create_directories(folder / "kokoro_5s.mlmodelc");
    std::string vocab = "{\"vocab\": {\" \": 16, \".\": 4, \",\": 3, \"!\": 5, \"?\": 6";
    int id = 20;
    for (char c = 'a'; c <= 'z'; ++c) vocab += ", \"" + std::string(1, c) + "\": " + std::to_string(id++);
    for (const char* ipa : {"\u0259", "\u026A", "\u028A", "\u0254", "\u025B", "\u00E6", "\u028C", "\u0251",
                            "\u0283", "\u0292", "\u03B8", "\u00F0", "\u014B", "\u0279", "\u02C8", "\u02CC", "\u02D0"})
        vocab += ", \"" + std::string(ipa) + "\": " + std::to_string(id++);
    vocab += "}}";
    platform::AtomicFile::write(folder / "vocab_index.json", vocab);
    platform::AtomicFile::write(folder / "voices" / "af_heart.json", "{\"embedding\": [1, 0, 50]}");
}

}  // namespace voicetest
