/*
 * Adapts the dsp effect chains to the port the renderer works with, and looks up their loudness
 * gain. Both entry points take the scene kind as a plain integer and check its range before
 * casting it to SceneKind.
 */
#include "platform/audio/SceneCompensation.h"

#include "platform/audio/dsp/SceneChain.h"

namespace platform::audio {

namespace {

// valley is the upper bound, so a kind numbered after it is refused until this check changes.
bool validKind(int kind) { return kind >= 0 && kind <= static_cast<int>(SceneKind::valley); }

// Owns one chain and forwards to it; the caller writes its samples into input() before calling
// process().
class ChainPort final : public SceneChainPort {
public:
    explicit ChainPort(std::unique_ptr<SceneChain> chain) : chain_(std::move(chain)) {}
    int kind() const override { return static_cast<int>(chain_->kind()); }
    float* input(int channel) override { return chain_->first().channel(channel); }
    int inputChannels() const override { return chain_->first().channels(); }
    int maxFrames() const override { return chain_->maxFrames(); }
    // The first argument is ignored; the two settings alone reach the chain.
    double configure(int, double first, double second) override { return chain_->configure(first, second); }
    const float* const* process(int frames, int* channels) override {
        SceneBuffers* out = chain_->process(frames);
        // The channel count stays unwritten here, so the caller must initialise it.
        if (!out) return nullptr;
        *channels = out->channels();
        return out->data();
    }
    void reset() override { chain_->reset(); }

private:
    std::unique_ptr<SceneChain> chain_;
};

}  // namespace

float sceneCompensation(const SceneSettings& s) {
    // An unknown kind gets a gain of 1, which leaves the level unchanged.
    if (!validKind(s.kind)) return 1;
    return SceneChain::loudnessCompensation(static_cast<SceneKind>(s.kind), s.first, s.second);
}

SceneChainMaker sceneChainMaker() {
    // The maker captures nothing, so it can outlive this call. It returns null for an unknown kind
    // or a failed chain, and callers must check for that.
    return [](int kind, int maxFrames) -> std::unique_ptr<SceneChainPort> {
        if (!validKind(kind)) return nullptr;
        auto chain = SceneChain::make(static_cast<SceneKind>(kind), SceneFormat{48000, 2}, maxFrames);
        if (!chain) return nullptr;
        return std::make_unique<ChainPort>(std::move(chain));
    };
}

}  // namespace platform::audio
