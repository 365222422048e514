#pragma once
// What the timeline sounds like, as the engine plays it: mixer tracks of clip segments with
// their source file, placement, speed, gain automation and sound scene, the master gain and
// the timeline length. A plain value, copied whole; the application builds it from a timeline.
#include "platform/system/Uuid.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

// A segment's gain automation in absolute timeline seconds. The lookup runs on the real-time
// thread: it must not allocate, lock or wait.
class GainSampler {
public:
    virtual ~GainSampler() = default;
    virtual float value(double seconds) const = 0;
};

// A clip's sound scene as the engine needs it: the scene kind as its index in the kinds'
// declared order, the wet share and the kind's two parameters.
struct SceneSettings {
    int kind = 0;
    double amount = 1;
    double first = 0.4;
    double second = 0.4;
    friend bool operator==(const SceneSettings&, const SceneSettings&) = default;
};

struct AudioEngineConfig {
    struct Segment {
        // What decides whether the running engine must rebuild its track units.
        struct Structure {
            Uuid clipID;
            std::filesystem::path url;
            double start = 0, end = 0, sourceStart = 0, speed = 1;
            bool hasScene = false;
            friend bool operator==(const Structure&, const Structure&) = default;
        };

        Uuid clipID;
        std::filesystem::path url;  // local file path
        double start = 0;           // timeline seconds where the sound begins
        double end = 0;
        double sourceStart = 0;     // source second playing at `start`
        double speed = 1;           // never below 0.05
        std::shared_ptr<const GainSampler> gain;  // none: gain 1
        std::optional<SceneSettings> scene;
        float compensation = 1;

        Structure structure() const { return {clipID, url, start, end, sourceStart, speed, scene.has_value()}; }
        float gainAt(double seconds) const { return gain ? gain->value(seconds) : 1.0f; }
    };

    struct Track {
        std::string name;      // "main", "V<n>", "A<n>"; names the feeder thread
        std::string meterKey;  // the meter this track feeds ("main" or a lane's id text)
        float fader = 1;
        std::vector<Segment> segments;

        bool hasSameStructure(const Track& other) const {
            if (name != other.name || segments.size() != other.segments.size()) return false;
            for (std::size_t i = 0; i < segments.size(); ++i)
                if (!(segments[i].structure() == other.segments[i].structure())) return false;
            return true;
        }
    };

    std::vector<Track> tracks;
    float master = 1;
    double duration = 0;

    bool hasSameStructure(const AudioEngineConfig& other) const {
        if (tracks.size() != other.tracks.size()) return false;
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (!tracks[i].hasSameStructure(other.tracks[i])) return false;
        return true;
    }
};

}  // namespace platform::audio
