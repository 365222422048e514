#pragma once
// File URLs moved to core/media/FileURL.h, where the project, the probe and the ffmpeg
// command lines share one rule; this name stays for code written against the old place.
#include "core/media/FileURL.h"
