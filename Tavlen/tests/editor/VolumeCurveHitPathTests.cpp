/*
 * Probes the path built from a volume line and its handle, just inside and just outside its edges.
 */
#include "Tavlen/editor/timelineview/VolumeCurveHitPath.h"

#include <gtest/gtest.h>

namespace VCS = tavlen::VolumeCurveSampling;

TEST(VolumeCurveHitPath, LineAndHandlesCountAsHits) {
    const std::vector<VCS::LinePoint> line{{0, 30}, {100, 30}, {200, 10}};
    const std::vector<VCS::HandlePoint> handles{{0, 100, 30}};
    const QPainterPath path = VCS::hitPath(line, handles);
    EXPECT_TRUE(path.contains(QPointF(50, 34)));    // within 5 points of the line
    // The line is flat at y 30 here, so 36.5 misses it; the handle at x 100 reaches further.
    EXPECT_FALSE(path.contains(QPointF(50, 36.5)));
    EXPECT_TRUE(path.contains(QPointF(100, 36.5)));  // inside the handle's circle
    EXPECT_FALSE(path.contains(QPointF(100, 38)));
    EXPECT_TRUE(path.contains(QPointF(-4, 30)));     // round end
    EXPECT_TRUE(VCS::hitPath({}, {}).isEmpty());
}
