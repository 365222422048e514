#pragma once
// The meters read the engine's own peak slots.
#include "platform/audio/MeterSlot.h"

namespace tavlen {
using MeterSlot = platform::audio::MeterSlot;
}  // namespace tavlen
