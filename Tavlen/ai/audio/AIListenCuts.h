#pragma once
// Hearing the main-track cuts: the file's waveform summary as far as the shared store has read
// it by a deadline. Main thread.
#include "Tavlen/ai/audio/AIListenAudioWindow.h"

namespace tavlen::AIListenCuts {

// The latest peaks the store delivered for the file by `until` (at once when it holds them
// complete); nothing when none came. `done` is called once, later, on the main thread.
void waveformPeaks(const std::filesystem::path& file, AIListenAudioWindow::Deadline until,
                   std::function<void(std::optional<WaveformPeaks>)> done);

}  // namespace tavlen::AIListenCuts
