#pragma once
// The preview benchmark: started by the first editor shown with TAVLEN_BENCH_OUT set, it builds
// a fixed scenario into that project, measures five phases of the editor's work with the
// developer counters, writes one JSON result (or {"error": …}) and ends the process with status
// 0 (result), 1 (failure), 2 (bad request) or 3 (the 240 s deadline).
#include "Tavlen/dev/bench/PreviewBenchResult.h"

#include <chrono>
#include <functional>

class QWidget;

namespace tavlen {

class VideoEditProject;

namespace PreviewBench {

// On every appearance of an editor; acts at most once per process.
void runIfRequested(VideoEditProject& project);

// The whole run on the main thread; its waits run the event loop, so the editor keeps
// rebuilding and drawing meanwhile. Throws Failure.
nlohmann::json run(PreviewBenchScenario scenario, VideoEditProject& project, const std::filesystem::path& media);

// Returns once the preview has been quiet for `quiet` seconds: no rebuild, import, media read,
// counted view work or window change, and a player item. Throws Failure after `timeout`.
void settle(VideoEditProject& project, double quiet, double timeout);
// Runs the event loop for `seconds` of a monotonic clock.
void pause(double seconds);

using Action = std::function<void()>;
// Prepares, settles, measures; an attempt during which the window moved or the application's
// state changed is measured again, at most three attempts in all.
Measurement measure(const std::string& label, VideoEditProject& project, const Action& prepare, const Action& action);
Measurement measureOnce(const Action& action);

// After `after` (240 s in a run), on a thread of its own so that it fires while the main thread
// is blocked: writes the deadline's error file to `out` and ends the process with status 3.
// Armed once per process and never disarmed.
void armDeadline(const std::filesystem::path& out, std::chrono::milliseconds after);

// Window and application state changes seen since launch.
std::int64_t interruptions();
void observeInterruptions(QWidget* window);

// Writes `text` to `out` (a failure to write a result writes the error file instead and ends
// with status 1; a failure to write an error file is ignored), removes what an abrupt end would
// leave behind and ends the process with `status`. The first caller ends the process; a
// later one on the main thread waits for that end.
[[noreturn]] void endProcess(const std::filesystem::path& out, const std::string& text, int status,
                             bool isResult = false);

}  // namespace PreviewBench

}  // namespace tavlen
