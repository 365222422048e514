#pragma once
// The shots of a video file, found once per file state and kept for the application's run.
// Scans run one file at a time on the shots media-read queue; callers wait a bounded time,
// and a scan that outlasts the wait can be followed as an AI job. Main thread only.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/bridge/AIJobs.h"
#include "model/timeline/EditClip.h"
#include "Tavlen/media/perception/AIShotSignals.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class AIShotScan {
public:
    using Result = AIShotSignals::Result;

    // Identifies a file in a given state: a rewritten file is scanned again.
    struct Key {
        std::string path;        // standardized
        std::int64_t size = -1;  // bytes, −1 when unknown
        double modified = 0;     // seconds since 1970, 0 when unknown
        explicit Key(const std::filesystem::path& file);
        friend bool operator==(const Key&, const Key&) = default;
    };

    // How often a waiting caller looks again.
    static constexpr int pollMilliseconds = 200;

    // The result, nothing when the scan still runs when `seconds` are up, or the failure
    // message. A wait first clears an earlier failure, so it retries.
    using Outcome = std::variant<std::monostate, Result, std::string>;
    static void result(const std::filesystem::path& file, double seconds, std::function<void(Outcome)> done);
    // The stored result of the file's current state; never starts a scan.
    static std::optional<Result> cachedResult(const std::filesystem::path& file);
    // The job of the file's running scan, made on the first request; none when nothing runs.
    static std::shared_ptr<AIJobs::Job> job(const std::filesystem::path& file, AIJobs& jobs,
                                            const std::optional<AICallContext>& context);
    // The cut times inside a clip's source window (0.05 s margin), ascending. Files up to 120 s
    // are scanned, waiting at most 15 s; longer ones only answer from a finished scan.
    static void cuts(const EditClip& clip, std::function<void(std::vector<double>)> done);
    // The cut times of a result that lie inside [start + 0.05, start + duration − 0.05].
    static std::vector<double> cutsInWindow(const Result& result, double sourceStart, double sourceDuration);

    // Tests: forget every result and failure (running scans go on).
    static void forgetAll();
    static bool isRunning(const std::filesystem::path& file);
};

}  // namespace tavlen
