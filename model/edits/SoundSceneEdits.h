#pragma once
// Giving clips a sound scene, tuning it, resetting it and taking it away. Only clips that
// carry sound take a scene; ids that no clip has are skipped, ids are handled in order, and
// only `soundScene` fields change.

#include "model/timeline/TimelineState.h"

#include <optional>
#include <vector>

namespace tavlen::SoundSceneEdits {

enum class SceneValue { amount, first, second };

// A kind, or none to take the scene away. The same kind again keeps the tuned values;
// another kind keeps the amount and takes the new kind's defaults.
void applySoundScene(EditClip& clip, std::optional<SoundSceneKind> kind);

void setSoundScene(TimelineState& state, std::optional<SoundSceneKind> kind, const std::vector<platform::Uuid>& clipIDs);
// Sets one value of each listed clip's scene (normalised); never creates a scene.
void setSoundSceneValue(TimelineState& state, SceneValue field, double value, const std::vector<platform::Uuid>& clipIDs);
// Amount 1 and the kind's defaults for each listed clip that has a scene.
void resetSoundScene(TimelineState& state, const std::vector<platform::Uuid>& clipIDs);

}  // namespace tavlen::SoundSceneEdits
