#pragma once
// One segment as a track plays it: its decoder, its ring of decoded sound ahead of the
// playhead, and the cells through which its gain and sound scene reach the render thread.
#include "platform/audio/AudioEngineConfig.h"
#include "platform/audio/AudioPublished.h"
#include "platform/audio/AudioRing.h"
#include "platform/audio/AudioSegmentReader.h"
#include "platform/audio/SceneProcessing.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {

struct GainBox {
    std::shared_ptr<const GainSampler> sampler;
};

struct SceneBox {
    SceneSettings scene;
    float compensation = 1;
    std::shared_ptr<SceneChainPort> chain;
};

// What may change in a segment without rebuilding its feeder.
struct SegmentUpdate {
    std::shared_ptr<const GainSampler> gain;
    std::optional<SceneSettings> scene;
    float compensation = 1;
};

class SegmentStream {
public:
    // 0.5 s of sound ahead of the playhead, plus a reserve used only between a restart and the
    // render thread's taking notice of it, so that a seek or a play start while paused can be
    // filled at once instead of losing its first block.
    static constexpr std::int64_t kLookAhead = 24000;
    static constexpr std::int64_t kRestartReserve = 4096;
    static constexpr std::int64_t kChunk = 4096;

    // Nothing when the segment's reader cannot be made.
    static std::shared_ptr<SegmentStream> make(const AudioEngineConfig::Segment& segment, const SegmentUpdate& update,
                                               std::int64_t position, const SceneChainMaker& makeChain);

    // Decodes ahead into the ring as far as it has room (feeder thread).
    void fill(float* scratchLeft, float* scratchRight);
    // Moves the stream to a new playhead frame; keeps what is buffered when it already starts
    // at or before that frame.
    void seek(std::int64_t frame);
    void updateScene(const std::optional<SceneSettings>& scene, float compensation, const SceneChainMaker& makeChain);
    // The scene's tail in frames (0 without a scene).
    std::int64_t tailFrames() const;

    AudioEngineConfig::Segment segment;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    AudioRing ring{kLookAhead + kRestartReserve};
    std::unique_ptr<AudioSegmentReader> reader;
    AudioPublished<GainBox> gain;
    std::unique_ptr<AudioPublished<SceneBox>> scene;  // present when made with a scene
    std::int64_t writePosition = 0;
    bool exhausted = false;
    std::int64_t renderedUpTo = -1;  // render thread only
};

struct StreamSet {
    std::vector<std::shared_ptr<SegmentStream>> streams;
};

}  // namespace platform::audio
