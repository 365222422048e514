#include "Tavlen/ai/audio/AISpeechCuts.h"

#include <algorithm>

namespace tavlen::AISpeechCuts {

double silenceThreshold(std::vector<double> levels) {
    const std::size_t n = levels.size();
    if (n < 10) return -45;
    std::sort(levels.begin(), levels.end());
    const double p10 = levels[n / 10];
    const double p70 = levels[7 * n / 10];
    double t = p10 + 0.35 * (p70 - p10);
    if (t < -60) t = -60;
    if (t > -30) t = -30;
    return t;
}

}  // namespace tavlen::AISpeechCuts
