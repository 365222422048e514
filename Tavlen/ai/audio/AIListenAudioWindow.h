#pragma once
// Hearing one media file for the AI: a source range decoded whole (all or nothing, against a
// deadline) or the whole file as far as the shared waveform store has read it by the deadline.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/audio/AIAudioLevels.h"
#include "Tavlen/media/waveform/WaveformPeaks.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

struct AIToolArguments;
class AIListenReadControl;

namespace AIListenAudioWindow {

using Deadline = std::chrono::steady_clock::time_point;

struct Reading {
    WaveformPeaks peaks;  // frame 0 is the sample at sourceStart
    double sourceStart = 0;
    double from = 0;
    double to = 0;
    double fileDuration = 0;
    std::int64_t decodedFrames = 0;

    std::vector<AIAudioLevels::Window> levelWindows() const;
};

// Blocking, any thread: the file's length (its longest track), or the refusal the AI reads.
double duration(const std::filesystem::path& file);

// Blocking, any thread: decodes exactly from…to (clamped to the file) or fails with a text
// the AI sees; gives up with the time-out text once `deadline` has passed, or with the
// control's failure as soon as one is recorded (checked before every block).
Reading read(const std::filesystem::path& file, std::optional<double> from, std::optional<double> to,
             Deadline deadline, const AIListenReadControl* control = nullptr);

// The latest waveform summary of the file once it is complete or the deadline passes;
// nothing when the store could not read it. Main thread; `done` is called once, later.
void waveformPeaks(const std::filesystem::path& file, Deadline deadline,
                   std::function<void(std::optional<WaveformPeaks>)> done);

using Outcome = std::variant<mcpkit::JSONValue::Object, AIToolError>;
// The listen answer for one file (main thread; `done` once, on the main thread).
void listen(const std::filesystem::path& file, const AIToolArguments& arguments, const std::string& label, bool beats,
            Deadline deadline, double silenceDB, double minimumSilence, std::function<void(Outcome)> done);

}  // namespace AIListenAudioWindow

}  // namespace tavlen
