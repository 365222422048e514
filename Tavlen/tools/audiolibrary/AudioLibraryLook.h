#pragma once
// The type sizes and text styles the audio library's panel and rows share.
#include <QFont>
#include <QWidget>

namespace tavlen::AudioLibraryLook {

inline constexpr int captionPixels = 11;          // titles, the search, the switch
inline constexpr int smallestCaptionPixels = 10;  // details, tags, chips, the bottom bar

QFont font(int pixels);
// Digits of equal width, for durations, sizes and counts.
QFont digits(int pixels);
// The widget's text at `alpha`: 0.6 the secondary style, 0.45 the tertiary one.
void fade(QWidget* widget, double alpha);
// The accent colour of the colour theme in force.
QColor tint();

}  // namespace tavlen::AudioLibraryLook
