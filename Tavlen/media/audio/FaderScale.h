#pragma once
// The decibel scale shared by the track faders and their meter bars: -60 dB (silence) to
// +6.02 dB (gain 2), linear in dB, 5 points in from either edge.

#include <string>

namespace tavlen::FaderScale {

inline constexpr double floorDB = -60;
inline constexpr double ceilingDB = 6.020599913279624;
inline constexpr double rangeDB = ceilingDB - floorDB;  // 66.0206

// Decibels of a linear gain; -60 for 0, a negative gain or one that is not a number.
double decibels(double gain);
// Linear gain of a dB value: 1 when not a number, 0 at or below -60, at most 2.
double gain(double decibels);
// The horizontal position of a dB value in a control `width` wide.
double position(double decibels, double width);
// The drag label: "−∞ dB" at the floor, else one decimal with the minus sign "−".
std::string label(double decibels);

}  // namespace tavlen::FaderScale
