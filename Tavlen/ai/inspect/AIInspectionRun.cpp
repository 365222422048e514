/*
 * Carries out one inspection as a chain of steps on a shared Run object, where a step's callback
 * starts the next step. The project's own findings come first. Then a supplied file goes straight
 * to its peaks, while a timeline is first mixed down and wrapped as WAV; a timeline with no mix
 * skips the level checks. Source cuts, sampled pictures, ordering, screenshots, auditions and the
 * report follow in that order. Steps share the findings, the notes and the audio path. The outcome
 * goes out through `done`, which the first ending step takes away, so a later one finds nothing to
 * call.
 */
#include "Tavlen/ai/inspect/AIInspectionRun.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/audio/AIListenCuts.h"
#include "Tavlen/ai/inspect/AIInspectionCuts.h"
#include "Tavlen/ai/inspect/AIInspectionFiles.h"
#include "Tavlen/ai/perception/AIContactSheet.h"
#include "Tavlen/export/audio/ExportAudioMixdown.h"
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perception/AIBlackBars.h"
#include "Tavlen/media/perception/FrameGenerator.h"
#include "Tavlen/media/perception/TimelineFrames.h"
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>

namespace tavlen::AIInspection {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

namespace {

constexpr std::size_t kMostPictures = 120;
// Pictures asked for at once: 120 times make ten requests, with a cancel check before each.
constexpr std::size_t kChunk = 12;
// Findings past this count are left out of the list but still counted in "more_findings".
constexpr std::size_t kMostShown = 150;
constexpr auto kPeaksDeadline = std::chrono::seconds(40);

const char* const kNoAudio = "No audible segments: there was no mixed audio to analyze.";
const char* const kUnreadable = "Some requested pictures were unreadable; missing frames were not treated as black.";

// The mixdown waits for the export media-read queue; this queue only holds those waits, so
// that they take no slot of the queues that do the reading.
OperationQueue& mixWaits() {
    // Allocated once and not deleted, so no queue is torn down while the process exits.
    static auto* queue = new OperationQueue("Tavlen.Inspection.mix", 2);
    return *queue;
}

double middle(const Finding& f) { return (f.from + f.to) / 2; }

// Owned by nothing but the callbacks in flight: they capture `self`, and the Run is freed when the
// last of them is gone. The work handed to queues captures copies of what it needs instead, so
// these fields need no lock.
struct Run : std::enable_shared_from_this<Run> {
    RunInputs in;
    std::function<void(RunOutcome)> done;
    // A starting value; start() replaces it with the length the timeline's ids need.
    std::size_t idLength = 8;
    platform::audio::AudioEngineConfig config;
    std::vector<Finding> findings;
    // A set, so a note raised by several picture chunks appears once in the report. Any entry here
    // makes "coverage_complete" false.
    std::set<std::string> notes;
    // The supplied file or the finished mix.wav. It stays empty when there was nothing to mix, and
    // then no auditions are written.
    std::optional<fs::path> audio;
    bool audioOnly = false;
    PictureTimes samples;
    std::size_t nextChunk = 0;
    std::vector<Finding> nearBlack;
    std::vector<Finding> sorted, review;
    // The times asked for; `screenshots` holds what came back, which can be fewer when a file has
    // unreadable times.
    std::vector<double> screenshotTimes;
    std::vector<SampledFrame> screenshots;
    std::vector<Finding> candidates;
    std::size_t nextAudition = 0;
    JSONValue::Array auditions;

    void fail(std::exception_ptr error) {
        if (!done) return;
        // Taken and cleared before the call, so that an error raised during or after it cannot
        // call back a second time.
        auto finish = std::move(done);
        done = nullptr;
        finish(error);
    }
    // Reports the cancellation itself; a caller that gets true has just to return.
    bool cancelled() {
        if (in.cancel && in.cancel->isCancelled()) {
            fail(std::make_exception_ptr(ExportCancelledError()));
            return true;
        }
        return false;
    }
    // Runs a step; anything it throws ends the run.
    template <typename F>
    void guarded(F step) {
        // Covers what the step does before it returns. A callback the step has started runs later,
        // outside this try, which is why readPeaks opens a guard of its own inside its callback.
        try {
            step();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void start() {
        guarded([&] {
            idLength = AIShortIDs(in.timeline).length();
            findings = subtitleFindings(in.timeline, cueBoxes(in.timeline, in.style), in.ranges, in.duration);
            // Needed for a supplied file too: the overlap check here and the source cuts later
            // both read the project's tracks, not the file.
            config = AudioEngineConfigBuild::build(in.timeline, true);
            auto doubled = concurrentAudio(config.tracks, in.ranges, config.master);
            findings.insert(findings.end(), doubled.begin(), doubled.end());
            // A supplied file is measured as it is, so no mixdown is rendered for it.
            if (in.file) {
                audio = in.file;
                return readPeaks();
            }
            mixDown();
        });
    }

    void mixDown() {
        using Mixed = std::variant<bool, std::exception_ptr>;
        auto self = shared_from_this();
        const fs::path raw = in.folder / "mix.f32";
        runThen(
            mixWaits(),
            [timeline = in.timeline, raw, cancel = in.cancel]() -> Mixed {
                // An exception is carried back as a value, so that the callback decides on the
                // run's end and not the queue's thread.
                try {
                    return ExportAudioMixdown::render(timeline, raw, timeline.duration(), cancel).has_value();
                } catch (...) {
                    return std::current_exception();
                }
            },
            [self, raw](Mixed mixed) {
                if (auto* error = std::get_if<std::exception_ptr>(&mixed)) return self->fail(*error);
                // No mix is a result, not an error: the run goes on without level checks or
                // auditions, and the note marks the coverage as incomplete.
                if (!std::get<bool>(mixed)) {
                    self->notes.insert(kNoAudio);
                    return self->sourceCuts();
                }
                self->wrapMix(raw);
            });
    }

    void wrapMix(const fs::path& raw) {
        auto self = shared_from_this();
        const fs::path wav = in.folder / "mix.wav";
        runThen(
            MediaRead::analysis(),
            [raw, wav, cancel = in.cancel]() -> std::exception_ptr {
                try {
                    writeWAV(raw, wav, cancel);
                    return nullptr;
                } catch (...) {
                    return std::current_exception();
                }
            },
            [self, wav](std::exception_ptr error) {
                if (error) return self->fail(error);
                // Set after the write has succeeded, so later steps do not meet a path to a
                // half-written WAV.
                self->audio = wav;
                self->readPeaks();
            });
    }

    void readPeaks() {
        auto self = shared_from_this();
        // The deadline counts from this call, so time spent on the mixdown does not use it up.
        AIListenCuts::waveformPeaks(*audio, std::chrono::steady_clock::now() + kPeaksDeadline,
                                           [self](std::optional<WaveformPeaks> peaks) {
                                               self->guarded([&] { self->levels(peaks); });
                                           });
    }

    void levels(const std::optional<WaveformPeaks>& peaks) {
        // Partial peaks end the run: the silence check would otherwise pass over audio that was
        // never read.
        if (!peaks || !peaks->isComplete)
            throw AIToolError("Audio analysis is incomplete or unreadable; inspection has not passed. Try again.");
        const auto windows = AIAudioLevels::windows(*peaks, 0, in.duration);
        auto silences = mixSilences(windows, in.ranges, in.silenceDB, in.minimumSilence);
        findings.insert(findings.end(), silences.begin(), silences.end());
        if (auto ending = finalWindow(windows, in.ranges, in.duration)) findings.push_back(*ending);
        sourceCuts();
    }

    void sourceCuts() {
        if (cancelled()) return;
        auto self = shared_from_this();
        // The qualifier is needed, as the member of the same name hides the free function.
        AIInspection::sourceCuts(in.timeline, config.tracks, config.master, in.ranges, in.cancel, [self](Cuts cuts) {
            if (auto* error = std::get_if<std::exception_ptr>(&cuts)) return self->fail(*error);
            auto& found = std::get<CutsOutcome>(cuts);
            self->findings.insert(self->findings.end(), found.findings.begin(), found.findings.end());
            self->notes.insert(found.notes.begin(), found.notes.end());
            self->pictureSamples();
        });
    }

    void pictureSamples() {
        guarded([&] {
            audioOnly = VideoEditExportGraph::isAudioOnly(in.timeline);
            const double frameStep = in.timeline.frameRate.secondsPerFrame();
            // Left empty for an audio-only timeline; nextPictures then goes straight on to the
            // ordering.
            if (!audioOnly) samples = pictureTimes(in.ranges, kMostPictures, in.duration, frameStep);
            nextChunk = 0;
            nextPictures();
        });
    }

    // Handles one chunk and is called again from its callback until the times run out. With 30
    // times the chunks are 0–12, 12–24 and 24–30; the next start, 36, is past the end and the
    // findings are ordered.
    void nextPictures() {
        const std::size_t from = nextChunk * kChunk;
        if (from >= samples.times.size()) return orderFindings();
        if (cancelled()) return;
        const std::size_t to = std::min(samples.times.size(), from + kChunk);
        std::vector<double> chunk(samples.times.begin() + static_cast<std::ptrdiff_t>(from),
                                  samples.times.begin() + static_cast<std::ptrdiff_t>(to));
        ++nextChunk;
        auto self = shared_from_this();
        // Read before `chunk` is moved away, to be compared with the number of frames that arrive.
        const std::size_t asked = chunk.size();
        pictures(in.timeline, in.style, in.file, std::move(chunk), [self, asked](Pictures got) {
            if (auto* error = std::get_if<std::exception_ptr>(&got)) return self->fail(*error);
            const auto& frames = std::get<std::vector<SampledFrame>>(got);
            // An unreadable picture has no frame here, so it can lead to a note but not to a
            // "black_frame" finding.
            if (frames.size() < asked) self->notes.insert(kUnreadable);
            for (const auto& frame : frames)
                if (auto luma = AIBlackBars::luma(frame.image, AIBlackBars::lumaSide); luma && isNearBlack(luma->pixels))
                    self->nearBlack.push_back(
                        {"black_frame", frame.time, frame.time,
                         "More than 99.5% of sampled pixels are near black; this may be an intended fade or dark shot.",
                         {}});
            self->nextPictures();
        });
    }

    void orderFindings() {
        // Joined before the sort, so black frames take their place by time among the other
        // findings.
        findings.insert(findings.end(), nearBlack.begin(), nearBlack.end());
        sortByStart(findings);
        // A second order of the same findings, used to choose screenshots and auditions; the
        // report lists `findings` by start.
        review = tailFirst(findings, in.duration);
        if (!audioOnly)
            screenshotTimes = AIInspection::screenshotTimes(review, in.duration, in.timeline.frameRate.secondsPerFrame());
        if (!in.image || screenshotTimes.empty()) return startAuditions();
        auto self = shared_from_this();
        // The times are passed as a copy, because report() still asks whether there were any.
        pictures(in.timeline, in.style, in.file, screenshotTimes, [self](Pictures got) {
            if (auto* error = std::get_if<std::exception_ptr>(&got)) return self->fail(*error);
            self->screenshots = std::move(std::get<std::vector<SampledFrame>>(got));
            self->startAuditions();
        });
    }

    void startAuditions() {
        if (audio) candidates = auditionCandidates(review);
        nextAudition = 0;
        writeNextAudition();
    }

    void writeNextAudition() {
        if (nextAudition >= candidates.size()) return report();
        if (cancelled()) return;
        // Read before the index moves on in the next line.
        const double at = middle(candidates[nextAudition]);
        // Counts from 1, so the first file is audition-1.wav. The index advances even if the write
        // then fails, so the chain cannot stay on one candidate.
        const std::size_t n = ++nextAudition;
        const auto [start, end] = auditionSpan(at, in.duration);
        const fs::path file = in.folder / ("audition-" + std::to_string(n) + ".wav");
        auto self = shared_from_this();
        runThen(
            MediaRead::analysis(),
            [source = *audio, file, start, end]() -> std::optional<std::string> {
                // A failed audition does not end the run: its message becomes a note and the next
                // candidate follows.
                try {
                    writeAudition(source, file, start, end);
                    return std::nullopt;
                } catch (const std::exception& e) {
                    return std::string(e.what());
                }
            },
            [self, file, start, end, at](std::optional<std::string> error) {
                if (error)
                    self->notes.insert("Could not write audition at " + decimalWithFraction(at) + ": " + *error);
                else
                    self->auditions.emplace_back(JSONValue::Object{{"path", file.string()},
                                                                   {"from", millis(start)},
                                                                   {"to", millis(end)},
                                                                   {"finding_at", millis(at)}});
                self->writeNextAudition();
            });
    }

    void report() {
        guarded([&] {
            // Removes the run's own mix and leaves a supplied file alone.
            if (!in.file && audio) {
                std::error_code ec;
                fs::remove(*audio, ec);  // the mix was only for analysis; the auditions stay
            }
            JSONValue::Array shown, times, pictured, limitations;
            // With 151 findings, 150 are listed and "more_findings" is 1.
            for (std::size_t i = 0; i < findings.size() && i < kMostShown; ++i) shown.push_back(findings[i].json(idLength));
            for (double t : samples.times) times.emplace_back(millis(t));
            if (in.image)
                for (const auto& shot : screenshots) pictured.emplace_back(millis(shot.time));
            for (const auto& note : notes) limitations.emplace_back(note);
            // Coverage is complete when no picture time was omitted and no note was taken, so a
            // single failed audition is enough to make it false.
            JSONValue::Object report{
                {"inspected", in.file ? JSONValue(in.file->string()) : JSONValue("timeline snapshot")},
                {"changed", false},
                {"coverage_complete", samples.omitted == 0 && notes.empty()},
                {"findings", JSONValue(std::move(shown))},
                {"more_findings", static_cast<double>(findings.size() > kMostShown ? findings.size() - kMostShown : 0)},
                {"checked_ranges", rangesJSON(in.ranges)},
                {"sampled_picture_times", JSONValue(std::move(times))},
                {"omitted_picture_samples", static_cast<double>(samples.omitted)},
                {"auditions", JSONValue(std::move(auditions))},
                {"screenshot_times", JSONValue(std::move(pictured))},
                {"subtitle_style", JSONValue(JSONValue::Object{{"font", in.style.fontName}, {"font_size", in.style.fontSize}})},
                {"limitations", JSONValue(std::move(limitations))},
                {"note", kReportNote}};
            AIToolResult result = drawContactSheet(std::move(report), screenshots, std::nullopt, AILookSize::medium,
                                                   in.image && !screenshotTimes.empty());
            // Taken before the call: if the receiver throws, the guard's fail() finds `done` empty
            // and does not report a second outcome.
            auto finish = std::move(done);
            done = nullptr;
            if (finish) finish(std::move(result));
        });
    }
};

}  // namespace

// Both sources answer in the same variant, so the callers need not know which one was used.
void pictures(const TimelineState& timeline, const BurnInStyle& style, const std::optional<fs::path>& file,
              std::vector<double> times, std::function<void(Pictures)> done) {
    if (!file) {
        return TimelineFrames::renderTimelineFrames(
            timeline, std::move(times), style, [done = std::move(done)](TimelineFrames::Outcome outcome) {
                // Wrapped as an exception pointer, the form in which the file branch's errors are
                // passed on as well.
                if (auto* error = std::get_if<TimelineFrameError>(&outcome))
                    return done(std::make_exception_ptr(*error));
                done(std::move(std::get<std::vector<SampledFrame>>(outcome)));
            });
    }
    runThen(
        MediaRead::analysis(),
        [file = *file, times = std::move(times)]() -> Pictures {
            // Upright, standard range, at most 1280 a side, within a millisecond of each time.
            FrameGenerator generator(file, {1280, 1280, 0.001, true});
            std::vector<SampledFrame> out;
            // A time below zero is read at 0 but keeps its own value in the result. Unreadable
            // times leave the list shorter than `times`, so match frames by their time and not by
            // index.
            for (double t : times)
                if (auto image = generator.image(std::max(t, 0.0))) out.push_back({t, std::move(*image)});
            return out;
        },
        [done = std::move(done)](Pictures got) { done(std::move(got)); });
}

void run(RunInputs inputs, std::function<void(RunOutcome)> done) {
    // Must be a shared_ptr before start(), since the steps call shared_from_this(). Once this
    // function returns, the pending callbacks keep the state alive.
    auto state = std::make_shared<Run>();
    state->in = std::move(inputs);
    state->done = std::move(done);
    state->start();
}

}  // namespace tavlen::AIInspection
