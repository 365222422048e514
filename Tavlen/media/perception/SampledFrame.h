#pragma once
// One picture handed to the AI's eyes, with the time it was asked for (never the time of the
// decoded frame, which may lie within the reading's tolerance of it).
#include <QImage>

namespace tavlen {

struct SampledFrame {
    double time = 0;  // seconds, exactly as requested
    QImage image;
};

}  // namespace tavlen
