#pragma once
// Reading and checking the framing arguments of one clip edit (fit, focus, crop, region,
// black bars, follow, manual placement); every refusal is worded for the AI.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/media/perception/AIFrameFit.h"

#include <optional>

namespace tavlen {

namespace AIFrameFitArguments {

AIFrameFit::Request parseFraming(const AIToolArguments& arguments);
std::optional<TimelineRect> parseRegion(const AIToolArguments& arguments);

}  // namespace AIFrameFitArguments

}  // namespace tavlen
