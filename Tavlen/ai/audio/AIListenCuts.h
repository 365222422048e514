#pragma once
// Hearing the main-track cuts (listen with cuts): every V1 cut in a range judged on both sides
// against the speech cut points of the sound that plays there. Each media file is heard once,
// one after the other, against one deadline; a file that cannot be heard gives its note to every
// side that plays it. Main thread.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/audio/AIListenAudioWindow.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace tavlen {
struct TimelineState;
}

namespace tavlen::AIListenCuts {

inline constexpr std::size_t mostCuts = 80;
inline constexpr double tolerance = 0.01;

// The latest peaks the store delivered for the file by `until` (at once when it holds them
// complete); nothing when none came. `done` is called once, later, on the main thread.
void waveformPeaks(const std::filesystem::path& file, AIListenAudioWindow::Deadline until,
                   std::function<void(std::optional<WaveformPeaks>)> done);

// The answer of listen with cuts. An empty V1 or no cut in range is refused at once (thrown);
// otherwise `done` gets the payload once, on the main thread.
void hear(const TimelineState& timeline, std::size_t idLength, std::optional<double> from, std::optional<double> to,
          std::optional<double> silenceDB, AIListenAudioWindow::Deadline until,
          std::function<void(mcpkit::JSONValue::Object)> done);

}  // namespace tavlen::AIListenCuts
