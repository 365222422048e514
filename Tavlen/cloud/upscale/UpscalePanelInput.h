#pragma once
// The AI tool's older name for the upscale panel's model.
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"
#include "Tavlen/cloud/upscale/UpscaleValues.h"

namespace tavlen {

using UpscalePanelInput = UpscalePanelModel;

}  // namespace tavlen
