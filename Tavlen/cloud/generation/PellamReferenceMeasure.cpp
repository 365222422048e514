// PellamReferencePlan::measure: the picks measured strictly one after another, the blocking
// reads on the analysis media-read queue, video and audio facts through the project's probe
// cache (so one file is probed once per project), the plan handed back on the main thread.
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/read/MediaRead.h"
#include "model/timeline/AIToolFailure.h"

#include <QPointer>

#include <cmath>
#include <memory>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// Serves both a wrong extension and a failed probe, so the two cases read the same to the AI.
const char* const kMeasureVideoRefusal =
    "Video input must be a readable MP4, MOV or WebM file; the model catalog restricts accepted formats.";
const char* const kMeasureAudioRefusal = "Audio references must be readable MP3 or WAV files.";

// The extension in lower case without its dot: "Clip.MOV" gives "mov". A name without one gives an
// empty string, which fails the video and audio checks.
std::string measureExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // Only ASCII capitals change, by the fixed distance of 32 from 'A' (65) to 'a' (97), so the
    // result does not depend on the locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return extension;
}

template <typename T>
using MeasureRead = std::variant<T, std::exception_ptr>;

// A blocking read that hands back its failure instead of throwing on the queue's thread.
template <typename F>
auto measureGuarded(F work) {
    using R = std::invoke_result_t<F>;
    // The returned callable owns the work, so it can still run after the frame that built it is
    // gone.
    return [work = std::move(work)]() -> MeasureRead<R> {
        try {
            return work();
        } catch (...) {
            // The failure travels as a value to the continuation, which passes it to end().
            return std::current_exception();
        }
    };
}

// One measurement in progress. next() reads the size of the current pick, sized() gathers the
// facts for its type, and measured() stores them and calls next() again. Each waiting callback
// holds a shared pointer to the run, which keeps it alive between steps. Every way out goes
// through end().
class MeasureRun : public std::enable_shared_from_this<MeasureRun> {
public:
    MeasureRun(PellamReferencePicks picks, std::function<MediaProbeCache*()> probes, PellamReferencePlan::MeasureDone done)
        : picks_(std::move(picks)), probes_(std::move(probes)), done_(std::move(done)) {
        plan_.mode = picks_.mode;
        plan_.webURL = picks_.webURL;
    }

    void next() {
        // With no picks at all this is true on the first call, so done runs before measure()
        // returns. The plan is moved out here and must not be used afterwards.
        if (index_ == picks_.picks.size()) return end(PellamReferencePlan::MeasureOutcome(std::move(plan_)));
        // The path is copied because the read runs on another thread and must not reach into the
        // run's own data.
        const fs::path file = picks_.picks[index_].file;
        runThen(MediaRead::analysis(), measureGuarded([file] { return PellamReferenceFiles::fileBytes(file); }),
                [self = shared_from_this()](MeasureRead<double> read) { self->sized(std::move(read)); });
    }

private:
    void sized(MeasureRead<double> read) {
        if (auto* error = std::get_if<std::exception_ptr>(&read)) return end(*error);
        const double bytes = std::get<double>(read);
        const PellamReferenceFiles::Pick& pick = picks_.picks[index_];
        // A size of 0 stops the whole run here, which is what keeps bytes above 0 in a finished
        // plan.
        if (!(bytes > 0)) return refuse("Reference file is empty: " + pick.file.filename().string() + ".");

        PellamReference reference;
        reference.type = pick.type;
        reference.file = pick.file;
        reference.role = pick.role;
        reference.bytes = bytes;
        const std::string extension = measureExtension(pick.file);
        auto self = shared_from_this();

        if (pick.type == "video") {
            // The extension is checked before the probe, so a file of another kind is refused
            // without being opened by it.
            if (extension != "mp4" && extension != "mov" && extension != "webm") return refuse(kMeasureVideoRefusal);
            MediaProbeCache* probes = cache();
            // cache() has already ended the run with its refusal, so there is nothing left to
            // report.
            if (!probes) return;
            probes->info(pick.file, [self, reference, extension](std::optional<MediaInfo> info) mutable {
                if (!info) return self->refuse(kMeasureVideoRefusal);
                // A duration that is infinite, not a number or negative stays unset instead of
                // failing the pick, and videoSeconds() then adds 0 for it.
                if (std::isfinite(info->duration) && info->duration >= 0) reference.duration = info->duration;
                const MediaSize& size = info->displaySize;
                // Width and height are set together or not at all, each rounded to whole pixels:
                // 1919.6 becomes 1920.
                if (std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0) {
                    reference.width = std::round(size.width);
                    reference.height = std::round(size.height);
                }
                if (std::isfinite(info->frameRate) && info->frameRate > 0) reference.fps = info->frameRate;
                // The extension chooses the type. The check above let only three through, so what
                // remains here is mp4.
                reference.contentType = extension == "webm" ? "video/webm" : extension == "mov" ? "video/quicktime" : "video/mp4";
                self->measured(std::move(reference));
            });
            return;
        }
        if (pick.type == "audio") {
            if (extension != "mp3" && extension != "wav") return refuse(kMeasureAudioRefusal);
            MediaProbeCache* probes = cache();
            if (!probes) return;
            probes->audioDuration(pick.file, [self, reference, extension](std::optional<double> seconds) mutable {
                if (!seconds) return self->refuse(kMeasureAudioRefusal);
                reference.duration = *seconds;
                reference.contentType = extension == "mp3" ? "audio/mpeg" : "audio/wav";
                self->measured(std::move(reference));
            });
            return;
        }
        if (pick.type == "document") {
            reference.contentType = PellamReferenceFiles::documentContentType(pick.file);
            // Other documents have no page count and move on at once. An unknown content type is
            // not refused here; upload() throws when it meets one.
            if (extension != "pdf") return measured(std::move(reference));
            const fs::path file = pick.file;
            runThen(MediaRead::analysis(), measureGuarded([file] { return PellamReferenceFiles::pageCount(file); }),
                    [self, reference](MeasureRead<std::optional<std::int64_t>> read) mutable {
                        if (auto* error = std::get_if<std::exception_ptr>(&read)) return self->end(*error);
                        // An empty page count is not a failure: the document stays in the plan
                        // with its pages unset.
                        reference.pages = std::get<std::optional<std::int64_t>>(read);
                        self->measured(std::move(reference));
                    });
            return;
        }
        // An image does not use the reference begun above: imageReference() builds a complete one
        // from this copy and the size already read.
        const PellamReferenceFiles::Pick copy = pick;
        runThen(MediaRead::analysis(),
                measureGuarded([copy, bytes] { return PellamReferenceFiles::imageReference(copy, bytes); }),
                [self](MeasureRead<PellamReference> read) {
                    if (auto* error = std::get_if<std::exception_ptr>(&read)) return self->end(*error);
                    self->measured(std::get<PellamReference>(std::move(read)));
                });
    }

    // Storing the reference before moving the index on keeps files in the order of the picks, one
    // entry for each.
    void measured(PellamReference reference) {
        plan_.files.push_back(std::move(reference));
        ++index_;
        next();
    }

    MediaProbeCache* cache() {
        // The cache is asked for again at each video or audio pick and never stored, since the
        // project may close between two steps.
        MediaProbeCache* probes = probes_ ? probes_() : nullptr;
        if (!probes)
            refuse("The project was closed while its reference files were measured; nothing was generated.");
        return probes;
    }

    void refuse(const std::string& message) { end(std::make_exception_ptr(AIToolFailure(message))); }

    // The callback is taken out of the run before it is called, so a second end() finds none and
    // returns, and done cannot run twice. It is cleared explicitly because a moved-from
    // std::function is not guaranteed to be empty.
    void end(PellamReferencePlan::MeasureOutcome outcome) {
        if (!done_) return;
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(outcome));
    }

    PellamReferencePicks picks_;
    std::function<MediaProbeCache*()> probes_;
    PellamReferencePlan::MeasureDone done_;
    PellamReferencePlan plan_;
    // The pick now being measured, and also the number of references already stored in the plan.
    std::size_t index_ = 0;
};

}  // namespace

void PellamReferencePlan::measure(const PellamReferencePicks& picks, std::function<MediaProbeCache*()> probes,
                                  MeasureDone done) {
    // The run must be owned by a shared pointer before next() is called, because next() uses
    // shared_from_this(). Once this line ends, only the waiting callbacks keep it alive.
    std::make_shared<MeasureRun>(picks, std::move(probes), std::move(done))->next();
}

void PellamReferencePlan::measure(const PellamReferencePicks& picks, VideoEditProject& project, MeasureDone done) {
    // QPointer turns null when the project is destroyed, so the lambda below then gives no cache
    // instead of a dangling one.
    QPointer<VideoEditProject> guarded(&project);
    measure(picks, [guarded]() -> MediaProbeCache* { return guarded ? &guarded->mediaProbes() : nullptr; },
            std::move(done));
}

}  // namespace tavlen
