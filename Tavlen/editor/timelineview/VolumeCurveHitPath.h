#pragma once
// The area of a clip block's volume line in which the pointer hits it: the line stroked
// 10 points wide with round ends and joins, united with a 14-point circle at each handle.

#include "model/timeline/VolumeCurveSampling.h"

#include <QPainterPath>

#include <vector>

namespace tavlen::VolumeCurveSampling {

QPainterPath hitPath(const std::vector<LinePoint>& line, const std::vector<HandlePoint>& handles);

}  // namespace tavlen::VolumeCurveSampling
