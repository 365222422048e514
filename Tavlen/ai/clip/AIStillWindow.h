#pragma once
// The source window of a still image clip: its source_in and source_out only say how long the
// image shows, so the window always starts at 0 and lasts 0.1 s up to the image limit.
#include <optional>
#include <string>
#include <variant>

namespace tavlen::AIStillWindow {

struct Window {
    double start = 0;
    double duration = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

// A value that cannot make a valid window: the parameter, its allowed range and the value as used.
struct Refusal {
    std::string parameter;
    double minimum = 0;
    std::optional<double> maximum;
    double requested = 0;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Absent arguments take the defaults. Every tool that sizes a still goes through this.
std::variant<Window, Refusal> window(std::optional<double> sourceIn, std::optional<double> sourceOut, double defaultIn,
                                     double defaultOut, double imageLimit);

// The same, refused with the invalid_parameter refusal.
Window sourceWindow(std::optional<double> sourceIn, std::optional<double> sourceOut, double defaultIn = 0,
                    double defaultOut = 5, double imageLimit = 60);

}  // namespace tavlen::AIStillWindow
