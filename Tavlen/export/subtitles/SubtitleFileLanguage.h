#pragma once
// The language codes that exported subtitle file names carry: what the visible text reads as,
// else what the subtitle companion recorded.
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineState;

struct SubtitleFileLanguage {
    struct Inputs {
        std::vector<std::string> original;     // texts of the original track's visible cues
        std::vector<std::string> translation;  // texts of the translation's visible cues
        std::optional<std::string> recordedSource;
        std::optional<std::string> recordedTarget;

        Inputs() = default;
        explicit Inputs(const TimelineState& state);
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    std::optional<std::string> source;
    std::optional<std::string> target;

    SubtitleFileLanguage() = default;
    SubtitleFileLanguage(std::optional<std::string> source, std::optional<std::string> target)
        : source(std::move(source)), target(std::move(target)) {}
    // Guesses each track's text (at most two guesses); a guess wins over the recorded code.
    explicit SubtitleFileLanguage(const Inputs& inputs);
    friend bool operator==(const SubtitleFileLanguage&, const SubtitleFileLanguage&) = default;
};

}  // namespace tavlen
