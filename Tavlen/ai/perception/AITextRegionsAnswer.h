#pragma once
// A text-regions report as the answer object the AI reads: the subtitle band with its crop
// hint, the fixed texts, heavy text, or that no text stays on screen.
#include "Tavlen/media/perception/AITextRegions.h"
#include "mcp-kit/JSONValue.h"

#include <functional>

namespace tavlen {

namespace AITextRegionsAnswer {

// `timelineTime` turns source seconds into the seconds the answer speaks in.
mcpkit::JSONValue::Object answer(const AITextRegions::Report& report,
                                 const std::function<double(double)>& timelineTime);
// [x, y, width, height] rounded to two decimals.
mcpkit::JSONValue box(const TimelineRect& r);
mcpkit::JSONValue fixedAnswer(const AITextRegions::Fixed& fixed);

}  // namespace AITextRegionsAnswer

}  // namespace tavlen
