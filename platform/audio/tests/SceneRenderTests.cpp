#include "platform/audio/AudioTrackFeeder.h"
#include "platform/audio/AudioTrackRenderer.h"

#include "AudioTestFiles.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

using namespace platform::audio;

namespace {

// A stand-in chain: doubles its input and adds a constant 0.01, so its tail is audible from
// silence; it counts resets and can be told to fail.
class DoublingChain final : public SceneChainPort {
public:
    explicit DoublingChain(int kind) : kind_(kind), in_(2, std::vector<float>(8192)), out_(2, std::vector<float>(8192)) {
        ptrs_[0] = out_[0].data();
        ptrs_[1] = out_[1].data();
    }
    int kind() const override { return kind_; }
    float* input(int channel) override { return in_[static_cast<std::size_t>(channel)].data(); }
    int inputChannels() const override { return 2; }
    int maxFrames() const override { return 8192; }
    double configure(int, double first, double) override { return first; }  // the tail is `first` seconds
    const float* const* process(int frames, int* channels) override {
        if (fail) return nullptr;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = 2 * in_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] + 0.01f;
        *channels = 2;
        return ptrs_;
    }
    void reset() override { ++resets; }

    bool fail = false;
    int resets = 0;

private:
    int kind_;
    std::vector<std::vector<float>> in_, out_;
    const float* ptrs_[2];
};

struct Chains {
    std::vector<DoublingChain*> made;
    SceneChainMaker maker() {
        return [this](int kind, int) {
            auto chain = std::make_unique<DoublingChain>(kind);
            made.push_back(chain.get());
            return chain;
        };
    }
};

float leftAt(AudioTrackRenderer& r, std::int64_t at, std::int64_t frames, std::int64_t* missing = nullptr) {
    std::vector<float> l(static_cast<std::size_t>(frames)), rr(static_cast<std::size_t>(frames));
    const std::int64_t m = r.renderTrack(at, frames, l.data(), rr.data());
    if (missing) *missing = m;
    return l[static_cast<std::size_t>(frames / 2)];
}

}  // namespace

TEST(SceneRender, MixesDryAndWetAndRingsOutItsTail) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    auto seg = audiotest::segment(audiotest::sound("dc.wav", "aevalsrc=0.5:d=1"), 0, 1024.0 / 48000);
    seg.scene = SceneSettings{3, 0.5, 0.1, 0};  // tail 0.1 s = 4800 frames
    seg.compensation = 1;
    AudioEngineConfig::Track track;
    track.name = "main";
    track.segments = {seg};
    Chains chains;
    auto feeder = std::make_shared<AudioTrackFeeder>(track, chains.maker());
    AudioTrackRenderer renderer(feeder, 1.0f);
    feeder->pump(0);
    ASSERT_EQ(chains.made.size(), 1u);
    DoublingChain& chain = *chains.made[0];

    std::int64_t missing = -1;
    EXPECT_NEAR(leftAt(renderer, 0, 512, &missing), 0.25f + 0.5f * (1.0f + 0.01f), 1e-5);  // dry half + wet half
    EXPECT_EQ(chain.resets, 1);  // a first block starts nowhere the chain has been
    EXPECT_NEAR(leftAt(renderer, 512, 512), 0.755f, 1e-5);
    EXPECT_EQ(chain.resets, 1);  // played straight on: the chain keeps its state
    // Past the segment's end only the tail sounds, and nothing counts as missing.
    EXPECT_NEAR(leftAt(renderer, 1024, 512, &missing), 0.5f * 0.01f, 1e-6);
    EXPECT_EQ(missing, 0);
    leftAt(renderer, 3000, 512);
    EXPECT_EQ(chain.resets, 2);  // that block jumped: no tail is carried across
    EXPECT_NEAR(leftAt(renderer, 1024 + 4800, 512), 0.0f, 1e-9);  // the tail is over

    // A chain that fails for a block lets the dry sound take the wet share.
    feeder->requestSeek(0);
    feeder->pump(0);
    chain.fail = true;
    EXPECT_NEAR(leftAt(renderer, 0, 512), 0.5f, 1e-5);

    // The stream lives on through its tail and 0.1 s more.
    feeder->pump(1024 + 4800 + 4799);
    EXPECT_EQ(feeder->published().load()->streams.size(), 1u);
    feeder->pump(1024 + 4800 + 4800);
    EXPECT_TRUE(feeder->published().load()->streams.empty());
}

TEST(SceneRender, UpdatesReconfigureTheSameKindAndReplaceAnotherKind) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    auto seg = audiotest::segment(audiotest::sound("dc.wav", "aevalsrc=0.5:d=1"), 0, 1);
    seg.scene = SceneSettings{3, 1, 0.1, 0};
    AudioEngineConfig::Track track;
    track.name = "main";
    track.segments = {seg};
    Chains chains;
    AudioTrackFeeder feeder(track, chains.maker());
    feeder.pump(0);
    const SegmentStream& stream = *feeder.published().load()->streams.at(0);

    feeder.setPendingUpdates({{seg.clipID, SegmentUpdate{nullptr, SceneSettings{3, 0.4, 2.5, 0}, 0.5f}}});
    feeder.pump(0);
    EXPECT_EQ(chains.made.size(), 1u);
    EXPECT_EQ(stream.tailFrames(), 120000);
    EXPECT_FLOAT_EQ(stream.scene->load()->compensation, 0.5f);

    feeder.setPendingUpdates({{seg.clipID, SegmentUpdate{nullptr, SceneSettings{5, 0.4, 1, 0}, 1}}});
    feeder.pump(0);
    EXPECT_EQ(chains.made.size(), 2u);
    EXPECT_EQ(stream.scene->load()->chain->kind(), 5);

    // An update without a scene leaves the running chain (the engine rebuilds for that).
    feeder.setPendingUpdates({{seg.clipID, SegmentUpdate{nullptr, std::nullopt, 1}}});
    feeder.pump(0);
    EXPECT_EQ(stream.scene->load()->chain->kind(), 5);
}
