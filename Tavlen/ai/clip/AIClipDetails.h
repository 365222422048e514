#pragma once
// The detail settings of one clip edit: rotation, opacity, mirroring, entrance and exit with
// their intensity, a volume curve, a sound scene and the clip's markers. Read from the tool's
// arguments, applied to a timeline copy, and described back with the same keys and units.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "model/edits/SoundSceneEdits.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

struct AIClipDetails {
    struct Scene {
        bool remove = false;
        SoundSceneKind kind = SoundSceneKind::room;
        std::map<SoundSceneEdits::SceneValue, double> values;
        friend bool operator==(const Scene&, const Scene&) = default;
    };
    struct Marker {
        double time = 0;
        std::string note;
        MarkerColor color = MarkerColor::red;
        friend bool operator==(const Marker&, const Marker&) = default;
    };

    std::optional<double> rotation;
    std::optional<double> opacity;
    std::optional<bool> flipHorizontal, flipVertical;
    std::optional<ClipPresetKind> entrance;
    std::optional<double> entranceDuration;
    std::optional<ClipPresetKind> exit;
    std::optional<double> exitDuration;
    std::optional<double> intensity;
    std::optional<std::vector<std::pair<double, double>>> volumeCurve;  // (timeline s, dB)
    std::optional<Scene> scene;
    std::optional<std::vector<Marker>> markers;

    // Nothing when none of the twelve detail arguments is given. Throws AIToolError.
    static std::optional<AIClipDetails> read(const AIToolArguments& arguments);
    bool touchesPicture() const;
    // Applies the details to the clip inside `state`; on a refusal the state is unchanged.
    void apply(const platform::Uuid& clipID, TimelineState& state, ProjectFrameRate frameRate) const;
    // The detail keys of one clip as get_timeline describes it.
    static mcpkit::JSONValue json(const EditClip& clip);

    friend bool operator==(const AIClipDetails&, const AIClipDetails&) = default;
};

}  // namespace tavlen
