#pragma once
// The target resolution an upscale starts on when nobody named one: the panel's opener and the
// AI tool both take it from here.
#include "Tavlen/cloud/upscale/UpscaleTarget.h"

namespace tavlen {

struct UpscalePanelModel;

// The largest target that still fits the canvas (its short side at most `canvasShortSide`) and
// really enlarges the original (its short side unknown, below 1, or the target more than 1.0001
// times it); 1080p when none does.
UpscaleTarget defaultUpscaleTarget(int canvasShortSide, double originalShortSide);
// Of the model's canvas and original.
UpscaleTarget defaultUpscaleTarget(const UpscalePanelModel& model);

}  // namespace tavlen
