/*
 * Finds the shots of a file in the background and lets several callers share one scan.
 * AIShotScan::result answers from the finished results or makes sure a scan is running, then poll
 * looks again on a timer until the scan has left the running table or the deadline has passed.
 * When a scan ends, the completion in start moves its key from the running table to the results or
 * the failures. The tables have no lock, so every access must come from the same thread, the
 * completions included.
 */
#include "Tavlen/ai/perception/AIShotScan.h"

#include "Tavlen/media/read/MediaRead.h"
#include "core/media/FileURL.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

namespace tavlen {

// The path is normalized as text only, so "a/./b" and "a/b" share a key without touching the disk.
// If stat fails, size and modified keep their unknown values; the key still works, and once the
// file appears it gets a different one.
AIShotScan::Key::Key(const std::filesystem::path& file) {
    path = file.lexically_normal().string();
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        size = std::int64_t(st.st_size);
        modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    }
}

namespace {

// One scan under way. The worker shares only control, for cancelling and progress; job stays empty
// until AIShotScan::job is asked for it.
struct Scan {
    std::shared_ptr<AIShotScanControl> control = std::make_shared<AIShotScanControl>();
    std::shared_ptr<AIJobs::Job> job;
};

// A table of scans by file state, held for the application's run (a result is a few numbers
// per shot, and every entry costs a whole decode of its file).
template <typename Value>
class Table {
public:
    // The pointer leads into the table, so use or copy the value before the next put, erase or
    // clear.
    const Value* find(const AIShotScan::Key& key) const {
        for (const auto& [k, v] : entries_)
            if (k == key) return &v;
        return nullptr;
    }
    // Erasing first keeps one entry per key; otherwise find would go on returning the older value,
    // which stands nearer the front.
    void put(const AIShotScan::Key& key, Value value) {
        erase(key);
        entries_.emplace_back(key, std::move(value));
    }
    void erase(const AIShotScan::Key& key) {
        std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    }
    void clear() { entries_.clear(); }

private:
    std::deque<std::pair<AIShotScan::Key, Value>> entries_;
};

struct Tables {
    Table<AIShotScan::Result> results;
    Table<std::string> failures;
    Table<std::shared_ptr<Scan>> running;
};

Tables& tables() {
    static Tables t;
    return t;
}

void start(const std::filesystem::path& file, const AIShotScan::Key& key) {
    auto scan = std::make_shared<Scan>();
    // Entered before the work is queued, so a second request for the same key joins this scan and
    // does not decode the file again.
    tables().running.put(key, scan);
    runThen(
        MediaRead::shots(), [file, control = scan->control] { return AIShotSignals::scan(file, *control); },
        [key, scan](std::variant<AIShotScan::Result, std::string> outcome) {
            Tables& t = tables();
            // The key is the file's state when the scan was requested. Leaving the running table
            // is what tells poll that an outcome is there, so the outcome is stored in this same
            // callback.
            t.running.erase(key);
            // A job that has already ended, or was never asked for, is left alone; only a running
            // one is closed here.
            const bool running = scan->job && scan->job->status == AIJobs::Status::running;
            if (auto* failure = std::get_if<std::string>(&outcome)) {
                // A cancelled scan that comes back with a message is kept as a failure too, until
                // the next call of result for this key clears it.
                t.failures.put(key, *failure);
                if (running)
                    scan->job->end(scan->control->cancelled() ? AIJobs::Status::cancelled : AIJobs::Status::failed,
                                   *failure);
            } else {
                const auto& result = std::get<AIShotScan::Result>(outcome);
                t.results.put(key, result);
                if (running)
                    scan->job->end(AIJobs::Status::done, std::nullopt,
                                   mcpkit::JSONValue::object({{"shots", double(result.shots.size())}}));
            }
        });
}

// Calls done once, with the result, the failure or nothing. A wait of 15 s means about 75 looks at
// 200 ms each.
void poll(AIShotScan::Key key, std::chrono::steady_clock::time_point deadline,
          std::function<void(AIShotScan::Outcome)> done) {
    Tables& t = tables();
    // Without an application object no timer could fire, so the wait ends at once with whatever is
    // known.
    if (t.running.find(key) && std::chrono::steady_clock::now() < deadline && QCoreApplication::instance()) {
        QTimer::singleShot(AIShotScan::pollMilliseconds, QCoreApplication::instance(),
                           [key = std::move(key), deadline, done = std::move(done)]() mutable {
                               poll(std::move(key), deadline, std::move(done));
                           });
        return;
    }
    // After a timeout the scan is still running and neither table has the key, so the caller gets
    // the empty outcome while the scan goes on.
    if (const auto* result = t.results.find(key)) return done(*result);
    if (const auto* failure = t.failures.find(key)) return done(*failure);
    done(std::monostate{});
}

}  // namespace

// The file's state is read once here and the whole wait follows that key. With a stored result,
// done runs before this call returns.
void AIShotScan::result(const std::filesystem::path& file, double seconds, std::function<void(Outcome)> done) {
    Key key(file);
    Tables& t = tables();
    if (const auto* result = t.results.find(key)) return done(*result);
    t.failures.erase(key);
    if (!t.running.find(key)) start(file, key);
    // NaN, infinite and negative waits become 0: the cast to the clock's integer ticks cannot hold
    // them or would set a deadline in the past.
    const double wait = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait));
    poll(std::move(key), deadline, std::move(done));
}

std::optional<AIShotScan::Result> AIShotScan::cachedResult(const std::filesystem::path& file) {
    if (const auto* result = tables().results.find(Key(file))) return *result;
    return std::nullopt;
}

std::shared_ptr<AIJobs::Job> AIShotScan::job(const std::filesystem::path& file, AIJobs& jobs,
                                             const std::optional<AICallContext>& context) {
    const auto* entry = tables().running.find(Key(file));
    if (!entry) return nullptr;
    const std::shared_ptr<Scan>& scan = *entry;
    // Callers share one job while it runs, so the context of a later caller is not used.
    if (scan->job && scan->job->status == AIJobs::Status::running) return scan->job;
    // The job can outlive the scan, so it holds the control weakly: afterwards cancelling does
    // nothing and progress reports no value.
    std::weak_ptr<AIShotScanControl> weak = scan->control;
    scan->job = jobs.registerJob(AIJobs::Kind::shots, context, [weak] {
        if (auto control = weak.lock()) control->cancel();
    });
    scan->job->progress = [weak]() -> std::optional<double> {
        if (auto control = weak.lock()) return control->progress();
        return std::nullopt;
    };
    return scan->job;
}

// Starts at the second shot, because the start of the first is no cut. The bounds are exclusive:
// for a window from 10 lasting 5, a cut at 12 is kept and one at 10.04 is dropped. Times stay in
// seconds of the source file, and a window of 0.1 s or less yields nothing.
std::vector<double> AIShotScan::cutsInWindow(const Result& result, double sourceStart, double sourceDuration) {
    std::vector<double> out;
    for (std::size_t i = 1; i < result.shots.size(); ++i) {
        const double t = result.shots[i].start;
        if (sourceStart + 0.05 < t && t < sourceStart + sourceDuration - 0.05) out.push_back(t);
    }
    return out;
}

void AIShotScan::cuts(const EditClip& clip, std::function<void(std::vector<double>)> done) {
    const auto path = FileURL::toPath(clip.sourceURL.get());
    if (!path) return done({});
    const std::filesystem::path file = *path;
    // Copied because the callback may run long after the caller's clip is gone.
    const double start = clip.sourceStart, duration = clip.sourceDuration;
    if (auto cached = cachedResult(file)) return done(cutsInWindow(*cached, start, duration));
    // The probed length when there is one, even a length of 0 (which starts no scan).
    double length = clip.sourceDuration;
    // A scan decodes the whole file, so the file's length counts and not the clip's: a 5 s clip
    // from a 600 s file starts no scan.
    if (clip.info) length = clip.info->duration;
    else if (clip.audioAssetDuration) length = *clip.audioAssetDuration;
    // Written as a negated range so that a NaN length is turned away as well.
    if (!(length > 0 && length <= 120)) return done({});
    // A timeout or a failure ends in the same empty list as a file without cuts.
    result(file, 15, [start, duration, done = std::move(done)](Outcome outcome) {
        if (auto* r = std::get_if<Result>(&outcome)) return done(cutsInWindow(*r, start, duration));
        done({});
    });
}

// A scan still running stores its outcome after this call, so the tables can fill again.
void AIShotScan::forgetAll() {
    tables().results.clear();
    tables().failures.clear();
}

bool AIShotScan::isRunning(const std::filesystem::path& file) { return tables().running.find(Key(file)) != nullptr; }

}  // namespace tavlen
