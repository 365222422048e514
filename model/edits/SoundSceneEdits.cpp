/*
 * Edits the sound scene of listed clips. The functions that take a state pass a small change per
 * clip through `forEachClip`, which leaves the lookup to `EditTiming::updateClip`. Scenes are
 * replaced by newly constructed ones rather than altered in place, so values pass through the
 * `SoundScene` constructor.
 */
#include "model/edits/SoundSceneEdits.h"

#include "model/edits/EditTiming.h"

namespace tavlen::SoundSceneEdits {

namespace {

bool carriesSound(const EditClip& clip) { return clip.carriesSound(); }

void forEachClip(TimelineState& state, const std::vector<platform::Uuid>& ids, const std::function<void(EditClip&)>& change) {
    for (const platform::Uuid& id : ids) EditTiming::updateClip(state, id, change);
}

}  // namespace

void applySoundScene(EditClip& clip, std::optional<SoundSceneKind> kind) {
    // Applies to removal as well: a clip without sound is left exactly as it was.
    if (!carriesSound(clip)) return;
    if (!kind) {
        clip.soundScene.reset();
    } else if (!clip.soundScene) {
        clip.soundScene = SoundScene(*kind, 1, defaultFirst(*kind), defaultSecond(*kind));
    } else if (clip.soundScene->kind != *kind) {
        // Going from an amount of 0.4 to another kind keeps 0.4, while the first and second values
        // restart at the new kind's defaults.
        clip.soundScene = SoundScene(*kind, clip.soundScene->amount, defaultFirst(*kind), defaultSecond(*kind));
    }
}

void setSoundScene(TimelineState& state, std::optional<SoundSceneKind> kind, const std::vector<platform::Uuid>& clipIDs) {
    forEachClip(state, clipIDs, [&](EditClip& c) { applySoundScene(c, kind); });
}

void setSoundSceneValue(TimelineState& state, SceneValue field, double value, const std::vector<platform::Uuid>& clipIDs) {
    forEachClip(state, clipIDs, [&](EditClip& c) {
        if (!c.soundScene) return;
        SoundScene s = *c.soundScene;
        switch (field) {
            case SceneValue::amount: s.amount = value; break;
            case SceneValue::first: s.first = value; break;
            case SceneValue::second: s.second = value; break;
        }
        // Rebuilding from the edited copy lets the constructor normalise the value just set.
        c.soundScene = SoundScene(s.kind, s.amount, s.first, s.second);
    });
}

void resetSoundScene(TimelineState& state, const std::vector<platform::Uuid>& clipIDs) {
    forEachClip(state, clipIDs, [&](EditClip& c) {
        if (c.soundScene) c.soundScene = SoundScene(c.soundScene->kind, 1, defaultFirst(c.soundScene->kind), defaultSecond(c.soundScene->kind));
    });
}

}  // namespace tavlen::SoundSceneEdits
