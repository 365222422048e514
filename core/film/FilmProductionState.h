#pragma once
// The typed film production plan: the story an AI authored, its shots in story order with
// their film and render declarations, bound outputs, reviews and anchors, and the planned
// sound cues. A plain value that accepts any contents; the production tools own every rule
// on them. Its saved form is strict: every non-optional key is required and its three
// enumerations accept only their listed strings.
#include "platform/system/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct FilmProductionState {
    using Json = nlohmann::ordered_json;

    struct SeamReview {
        std::vector<double> timelineTimes;
        std::string notes;
        std::string fingerprint;

        Json toJson() const;
        static SeamReview fromJson(const Json& j);
        friend bool operator==(const SeamReview&, const SeamReview&) = default;
    };

    struct ActionSamples {
        std::string actionID;
        std::vector<double> sourceTimes;
        std::string notes;

        Json toJson() const;
        static ActionSamples fromJson(const Json& j);
        friend bool operator==(const ActionSamples&, const ActionSamples&) = default;
    };

    struct OutputReview {
        std::vector<double> sourceTimes;
        std::string notes;
        std::vector<ActionSamples> actionSamples;
        std::string sourceFingerprint;
        std::optional<SeamReview> previous;
        std::optional<SeamReview> next;

        Json toJson() const;
        static OutputReview fromJson(const Json& j);
        friend bool operator==(const OutputReview&, const OutputReview&) = default;
    };

    struct SourceAnchor {
        enum class Role { first, last };
        enum class SourceEdge { firstUsed, lastUsed };

        Role role = Role::first;
        SourceEdge sourceEdge = SourceEdge::firstUsed;
        std::string fromShotID;
        std::string assetURL;  // the absolute URL text of the anchor image file
        std::string sourceFrame;  // bytes: UTF-8 JSON text of the source-frame evidence
        std::string fingerprint;

        Json toJson() const;
        static SourceAnchor fromJson(const Json& j);
        friend bool operator==(const SourceAnchor&, const SourceAnchor&) = default;
    };

    struct Shot {
        std::string film;  // bytes: UTF-8 JSON text of the film declaration
        std::string render;  // bytes: UTF-8 JSON text of the render declaration
        std::optional<platform::Uuid> outputClipID;
        std::optional<std::string> boundSourceFingerprint;
        std::optional<OutputReview> review;
        std::vector<SourceAnchor> anchors;

        Json toJson() const;
        static Shot fromJson(const Json& j);
        friend bool operator==(const Shot&, const Shot&) = default;
    };

    struct Alignment {
        std::string fingerprint;
        std::optional<std::string> measuredNote;
        std::optional<std::string> listenedNote;

        Json toJson() const;
        static Alignment fromJson(const Json& j);
        friend bool operator==(const Alignment&, const Alignment&) = default;
    };

    struct SoundCue {
        enum class Layer { music, environment, foley, silence };

        std::string id;
        std::vector<std::string> shotIDs;
        Layer layer = Layer::music;
        std::string purpose;
        double at = 0;
        double duration = 0;
        std::optional<std::string> actionID;
        std::optional<platform::Uuid> audioClipID;
        std::optional<std::string> silenceReason;
        std::optional<double> recoveryAt;
        std::optional<Alignment> alignment;

        Json toJson() const;
        static SoundCue fromJson(const Json& j);
        friend bool operator==(const SoundCue&, const SoundCue&) = default;
    };

    using Role = SourceAnchor::Role;
    using SourceEdge = SourceAnchor::SourceEdge;
    using Layer = SoundCue::Layer;

    std::int64_t revision = 0;
    std::string story;
    std::vector<Shot> shots;
    std::vector<SoundCue> soundCues;

    // Writes every required key (lists also when empty) and each optional key only when
    // present; never a null. Throws coding::EncodingError naming the field when a seconds
    // value is NaN or infinite.
    Json toJson() const;
    // Keys in any order, unknown keys ignored, a missing or null required key refused.
    // Throws coding::DecodingError with the field's path ("shots[0].anchors[1].sourceEdge")
    // and the first failure only.
    static FilmProductionState fromJson(const Json& j);

    // Seconds compare by value, so 0 and -0 are equal.
    friend bool operator==(const FilmProductionState&, const FilmProductionState&) = default;
};

// The stored strings of the three enumerations, exact and case-sensitive both ways.
std::string_view rawValue(FilmProductionState::Role r);
std::string_view rawValue(FilmProductionState::SourceEdge e);
std::string_view rawValue(FilmProductionState::Layer l);
std::optional<FilmProductionState::Role> roleFromRaw(std::string_view raw);
std::optional<FilmProductionState::SourceEdge> sourceEdgeFromRaw(std::string_view raw);
std::optional<FilmProductionState::Layer> layerFromRaw(std::string_view raw);

// Hashing feeds every field in declaration order (a list its length then its elements, an
// optional a presence mark then its value, an enumeration its stored string, -0 as 0), so
// equal values hash alike.
std::size_t hashValue(const FilmProductionState& v);
std::size_t hashValue(const FilmProductionState::Shot& v);
std::size_t hashValue(const FilmProductionState::OutputReview& v);
std::size_t hashValue(const FilmProductionState::ActionSamples& v);
std::size_t hashValue(const FilmProductionState::SeamReview& v);
std::size_t hashValue(const FilmProductionState::SourceAnchor& v);
std::size_t hashValue(const FilmProductionState::SoundCue& v);
std::size_t hashValue(const FilmProductionState::Alignment& v);
std::size_t hashValue(FilmProductionState::Role v);
std::size_t hashValue(FilmProductionState::SourceEdge v);
std::size_t hashValue(FilmProductionState::Layer v);

}  // namespace tavlen

#define ORVIK_FILM_PLAN_HASH(T)                                                             \
    template <>                                                                             \
    struct std::hash<T> {                                                                   \
        std::size_t operator()(const T& v) const noexcept { return tavlen::hashValue(v); } \
    };
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::Shot)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::OutputReview)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::ActionSamples)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::SeamReview)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::SourceAnchor)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::SoundCue)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::Alignment)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::Role)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::SourceEdge)
ORVIK_FILM_PLAN_HASH(tavlen::FilmProductionState::Layer)
#undef ORVIK_FILM_PLAN_HASH
