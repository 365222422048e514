#pragma once
// Moments of one media file: frames at seconds the AI named or spread over a stretch of the
// file, each with its findings, the file's real picture size and one contact sheet. A still
// picture is looked at whole. Main thread; the reading and analysis run on the analysis queue.
#include "Tavlen/ai/perception/LookRequest.h"

#include <memory>

namespace tavlen {

class MediaProbeCache;

class LookFileMode {
public:
    static constexpr int sampleSide = 1280;
    static constexpr int stillSide = 1600;
    static constexpr long long defaultCount = 6;
    // The last second a moment is sampled at lies this far before the end of the file.
    static constexpr double endMargin = 0.05;

    LookFileMode();
    ~LookFileMode();
    void run(LookRequest request);

    // The stretch's moments: `source_in`/`source_out`/`count` kept within the file, spread.
    static std::vector<double> spreadMoments(const AIToolArguments& arguments, double duration);
    // Every moment kept within 0 and the last sampling second.
    static std::vector<double> clampedMoments(std::vector<double> moments, double duration);

private:
    // Probes for files that no open project has learnt about.
    std::unique_ptr<MediaProbeCache> probes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlen
