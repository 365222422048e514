#pragma once
// The engine's sound-scene chains and their loudness compensation, made from the scene
// effect chains of platform/audio/dsp.
#include "platform/audio/AudioEngineConfig.h"
#include "platform/audio/SceneProcessing.h"

namespace platform::audio {

// The gain that keeps a scene's processed sound at the loudness of the dry sound (0.25 ... 4;
// 1 when the chain cannot be made). Cached; any thread.
float sceneCompensation(const SceneSettings& scene);

// Makes the effect chain of a scene kind for the renderer.
SceneChainMaker sceneChainMaker();

}  // namespace platform::audio
