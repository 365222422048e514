#pragma once
// Where speech may be cut: the silence threshold measured from a sound's own levels.
#include <vector>

namespace tavlen::AISpeechCuts {

// -45 for fewer than 10 levels; else p10 + 0.35 × (p70 − p10), kept within -60 … -30.
double silenceThreshold(std::vector<double> levelsDB);

}  // namespace tavlen::AISpeechCuts
