#pragma once
// The waveform summary of a file as a fresh store reads it (so the file is decoded again, as on
// a first look), waited for to the end.
#include "Tavlen/media/waveform/WaveformStore.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace bench {

// Nothing when the summary did not end complete.
inline std::optional<tavlen::WaveformPeaks> freshPeaks(const std::filesystem::path& file) {
    tavlen::WaveformStore store;
    auto stream = store.peaks(file);
    std::optional<tavlen::WaveformPeaks> last;
    while (!stream->isFinished())
        if (auto v = stream->waitNext(std::chrono::steady_clock::now() + std::chrono::minutes(5))) last = std::move(v);
    if (!last || !last->isComplete) return std::nullopt;
    return last;
}

}  // namespace bench
