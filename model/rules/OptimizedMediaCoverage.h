#pragma once
// Which finished optimized-media chunks a clip may be shown from: all of the chunks its source
// window touches, or none, so that a clip never mixes chunks and original footage. Pure; any
// thread.
#include "model/timeline/EditClip.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tavlen::OptimizedMediaCoverage {

// Source file URL → chunk index → chunk file URL.
using ChunkFiles = std::map<std::int64_t, std::string>;
using ReadyMap = std::map<std::string, ChunkFiles>;

// The shared empty map: what the preview is given when it must use the original files.
const ReadyMap& emptyReady();

// The length of the clip's media file: its probed duration, else the audio asset's, else the
// clip's own source duration.
double mediaDuration(const EditClip& clip);

// Exactly the chunks first … last of the clip's source window with their files, or nothing
// when one of them is missing (or the map has no chunks of the source).
std::optional<ChunkFiles> readyChunks(const EditClip& clip, const ReadyMap& ready);

}  // namespace tavlen::OptimizedMediaCoverage
