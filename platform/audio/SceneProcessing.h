#pragma once
// The engine's view of a sound-scene chain: the renderer fills its input, lets it process one
// block and mixes the result. `process` and `reset` run on the real-time thread.
#include <atomic>
#include <functional>
#include <memory>

namespace platform::audio {

class SceneChainPort {
public:
    virtual ~SceneChainPort() = default;
    virtual int kind() const = 0;
    // The input buffers (channel 0 and 1) of at most maxFrames() frames each.
    virtual float* input(int channel) = 0;
    virtual int inputChannels() const = 0;
    virtual int maxFrames() const = 0;
    // Sets the parameters and answers the scene's tail in seconds.
    virtual double configure(int kind, double first, double second) = 0;
    // The buffers holding the result (channel 0, and channel 1 when there are two), or nullptr
    // when the frame count is out of range or a unit failed.
    virtual const float* const* process(int frames, int* channels) = 0;
    virtual void reset() = 0;

    std::atomic<double> tailSeconds{0.1};
};

// Makes a chain for a scene kind with at most `maxFrames` frames per block; nullptr when it
// cannot be made.
using SceneChainMaker = std::function<std::unique_ptr<SceneChainPort>(int kind, int maxFrames)>;

}  // namespace platform::audio
