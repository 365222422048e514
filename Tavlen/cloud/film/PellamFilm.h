#pragma once
// The shot-continuity record of one paid film shot: its context, the shot with its continuity
// states and new actions, the neighbouring shots with the cut at each seam, and its sound. It is
// read strictly from the AI's JSON (decode) and sent to the service as the "film" member.
#include "Tavlen/media/frames/PellamFilmError.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct PellamFilm {
    struct Context {
        enum class Environment { interior, exterior, space };
        enum class LightSource { practical, daylight, mixed, none };
        enum class ShotTask { establishSpace, readAction, readObject, readReaction, showConsequence };

        Environment environment = Environment::interior;
        LightSource lightSource = LightSource::practical;
        ShotTask shotTask = ShotTask::establishSpace;

        mcpkit::JSONValue jsonValue() const;
        static Context decode(const mcpkit::JSONValue* value, const std::string& path);
        bool operator==(const Context&) const = default;
    };

    struct State {
        enum class Hand { left, right, both, none };

        std::string actorPosition;
        Hand hand = Hand::none;
        std::string grip;
        std::string propLocation;
        std::string actionPhase;
        std::string spatialRelation;
        std::string gaze;
        std::string screenDirection;
        std::string lighting;
        std::vector<std::string> completedActions;  // unique, ascending

        // The nine members other than the completed actions, under their JSON keys.
        std::map<std::string, std::string> boundaryFields() const;
        mcpkit::JSONValue jsonValue() const;
        static State decode(const mcpkit::JSONValue* value, const std::string& path);
        bool operator==(const State&) const = default;
    };

    struct Shot {
        std::string id;
        std::int64_t index = 0;
        std::int64_t total = 1;
        std::int64_t revision = 1;
        State entry;
        State exit;
        std::vector<std::string> actions;  // newly shown, in authored order

        mcpkit::JSONValue jsonValue() const;
        static Shot decode(const mcpkit::JSONValue* value);
        bool operator==(const Shot&) const = default;
    };

    struct Render {
        enum class Kind { image, textToVideo, imageToVideo };

        Kind kind = Kind::image;
        std::string model;
        std::string prompt;
        mcpkit::JSONValue params = mcpkit::JSONValue(mcpkit::JSONValue::Object{});
        mcpkit::JSONValue inputs = mcpkit::JSONValue(mcpkit::JSONValue::Object{});
        Context context;

        mcpkit::JSONValue jsonValue() const;
        static Render decode(const mcpkit::JSONValue* value, const std::string& path);
        bool operator==(const Render&) const = default;
    };

    struct Sound {
        std::string bedID;
        std::string music;
        std::string environment;
        std::string foley;

        mcpkit::JSONValue jsonValue() const;
        static Sound decode(const mcpkit::JSONValue* value);
        bool operator==(const Sound&) const = default;
    };

    enum class ResetField {
        actorPosition, hand, grip, propLocation, actionPhase, spatialRelation, gaze, screenDirection, lighting,
        soundBed
    };
    static std::span<const ResetField> allResetFields();

    struct Cut {
        enum class Kind { timeJump, locationChange, timeLocationJump, montage };
        struct Intentional {
            Kind kind = Kind::timeJump;
            std::string reason;
            std::vector<ResetField> resetFields;        // unique, ascending by raw value
            std::vector<std::string> offscreenActions;  // in authored order
            bool operator==(const Intentional&) const = default;
        };

        std::optional<Intentional> intentional;  // none: a continuous cut

        static Cut continuous() { return Cut{}; }
        bool isContinuous() const { return !intentional; }

        // One side of a seam: the continuity state there and the sound bed playing.
        struct Side {
            const State& state;
            const std::string& soundBedID;
        };

        mcpkit::JSONValue jsonValue() const;
        static Cut decode(const mcpkit::JSONValue* value, const std::string& path, Side earlier, Side later);
        bool operator==(const Cut&) const = default;
    };

    struct Neighbor {
        std::string shotID;
        Render render;
        std::string soundBedID;
        Cut cut;
        State state;  // the previous shot's exit, or the next shot's entry

        mcpkit::JSONValue jsonValue(std::string_view label) const;
        static std::optional<Neighbor> decode(const mcpkit::JSONValue* value, std::string_view side, bool expected,
                                              const Shot& shot, const Sound& sound);
        bool operator==(const Neighbor&) const = default;
    };

    Context context;
    Shot shot;
    std::optional<Neighbor> previous;
    std::optional<Neighbor> next;
    Sound sound;

    mcpkit::JSONValue jsonValue() const;
    static PellamFilm decode(const mcpkit::JSONValue& value);
    // The prompt of a render, trimmed: 1 to 4000 Unicode scalars.
    static std::string decodePrompt(const mcpkit::JSONValue* value, const std::string& path);
    bool operator==(const PellamFilm&) const = default;

    // The JSON texts of the enumerations, matched exactly.
    static std::string_view rawValue(Context::Environment value);
    static std::string_view rawValue(Context::LightSource value);
    static std::string_view rawValue(Context::ShotTask value);
    static std::string_view rawValue(State::Hand value);
    static std::string_view rawValue(Render::Kind value);
    static std::string_view rawValue(Cut::Kind value);
    static std::string_view rawValue(ResetField value);
    // The case whose raw value is `text`, if any.
    template <class Enum>
    static std::optional<Enum> fromRaw(std::string_view text);
};

template <class Enum>
std::optional<Enum> PellamFilm::fromRaw(std::string_view text) {
    for (int i = 0;; ++i) {
        const auto candidate = static_cast<Enum>(i);
        const std::string_view raw = rawValue(candidate);
        if (raw.empty()) return std::nullopt;
        if (raw == text) return candidate;
    }
}

}  // namespace tavlen

template <>
struct std::hash<tavlen::PellamFilm> {
    // Equal records write equal JSON, so the written form hashes every member.
    std::size_t operator()(const tavlen::PellamFilm& film) const noexcept { return film.jsonValue().hash(); }
};
