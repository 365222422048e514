#pragma once
// Every look answer that shows frames ends here: the answer's object, the frames laid out as
// one labelled contact sheet encoded as JPEG, and the caption that tells the AI how to read it.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/perception/LookRequest.h"
#include "Tavlen/media/perception/SampledFrame.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

inline constexpr const char* kContactSheetFailure =
    "Orvik could not draw the picture; the descriptions above are all there is.";

// Labels default to each frame's time ("12.50s"). With the picture flag false nothing is drawn.
AIToolResult drawContactSheet(mcpkit::JSONValue::Object object, const std::vector<SampledFrame>& frames,
                              const std::optional<std::vector<std::string>>& labels, AILookSize size,
                              bool includeImage);

// "One picture: C columns × R rows, read left to right, top to bottom; …".
std::string contactSheetCaption(int columns, int rows, bool labelled);

}  // namespace tavlen
