/*
 * Turns the sound of one media file into the JSON answer of a listen call. When a source bound is
 * given, the range is decoded straight from the file and must come out whole; with no bound, the
 * shared waveform store is polled until its summary is complete, its stream ends or the deadline
 * passes, and a partial summary is still reported with a note. Both ways cut the peaks into level
 * windows for the same report and, when beats are asked for, hand the growing object on to the
 * beat step. The blocking functions throw AIToolError; the asynchronous ones pass it to `done` as
 * a value.
 */
#include "Tavlen/ai/audio/AIListenAudioWindow.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/audio/AIBeats.h"
#include "Tavlen/ai/audio/AIListenReadControl.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/waveform/WaveformStore.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaAsset.h"

#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace fs = std::filesystem;

namespace tavlen::AIListenAudioWindow {

using mcpkit::JSONValue;

namespace {

constexpr const char* kRangeTimedOut =
    "Listening to this source range timed out; no partial audio report was returned. Try a shorter range.";

// Number text the AI reads back: never the locale's decimal comma.
std::string fixedDigits(double value, int digits) {
    // With 2 digits 12.5 becomes "12.50": the digits are padded as well as rounded.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, end.ptr);
}

AIToolError unreadableFile(const fs::path& file) { return AIToolError(file.filename().string() + " has no sound Orvik can read."); }

// On a key both hold, the value from `entries` wins, so a caller that wants its own text under
// such a key must set it after the merge.
void mergeEntries(JSONValue::Object& into, JSONValue::Object entries) {
    for (auto& [key, value] : entries) into[key] = std::move(value);
}

// The whole file's length (its longest track) and whether it holds sound; a file that tells no
// length is refused.
struct FileLength {
    double seconds = 0;
    bool hasAudio = false;
};

// A file that cannot be loaded and one that loads without a usable length are refused in the same
// words. A missing audio track is only recorded here, so the caller decides when to complain about
// it.
FileLength fileLength(const fs::path& file) {
    FileLength length;
    try {
        const auto asset = platform::media::loadAsset(file);
        length.seconds = asset.duration;
        length.hasAudio = !asset.audioTracks.empty();
    } catch (const platform::media::MediaReadError&) {
        throw AIToolError("Orvik could not determine this file's duration.");
    }
    if (!std::isfinite(length.seconds) || !(length.seconds > 0))
        throw AIToolError("Orvik could not determine this file's duration.");
    return length;
}

}  // namespace

// The peaks count from the start of the decoded range, so each window is shifted back to the
// file's clock: in a range read from 12 s, a window at 0.5 s is given as 12.5 s.
std::vector<AIAudioLevels::Window> Reading::levelWindows() const {
    auto windows = AIAudioLevels::windows(peaks, 0, peaks.duration());
    for (auto& w : windows) {
        w.start += sourceStart;
        w.end += sourceStart;
    }
    return windows;
}

double duration(const fs::path& file) { return fileLength(file).seconds; }

Reading read(const fs::path& file, std::optional<double> from, std::optional<double> to, Deadline deadline,
             const AIListenReadControl* control) {
    // The control's failure is looked at first, so its recorded reason is thrown rather than the
    // general time-out text when both apply. Nothing interrupts a call that is already blocking,
    // which is why this runs between the slow steps.
    auto checkTime = [&] {
        if (control)
            if (auto failed = control->failure()) throw *failed;
        if (std::chrono::steady_clock::now() >= deadline) throw AIToolError(kRangeTimedOut);
    };
    checkTime();
    std::unique_ptr<platform::media::AudioSampleReader> reader;
    // The range is the file's (its longest track), checked before its sound is looked for.
    const auto [duration, hasAudio] = fileLength(file);
    // Bounds outside the file are pulled in: in a 10 s file, -2 to 15 becomes 0 to 10. A start of
    // 12 is left at 12 while the end becomes 10, so the check below refuses it, as it does a range
    // of no length.
    const double start = std::max(0.0, from.value_or(0.0));
    const double end = std::min(duration, to.value_or(duration));
    if (!(start < end))
        throw AIToolError("source_out must be after source_in, within the file's " + fixedDigits(duration, 2) + " s duration.");
    if (!hasAudio) throw unreadableFile(file);
    int rate = 0, channels = 1;
    try {
        // Probe the source's own rate and layout first; the read keeps them.
        platform::media::AudioSampleReader probe(file, {48000, 1, 1});
        rate = probe.sourceSampleRate();
        // Mono stays mono, and sound with more than two channels is read as stereo.
        channels = probe.sourceChannels() < 2 ? 1 : 2;
    } catch (const platform::media::MediaReadError&) {
        throw unreadableFile(file);
    }
    // A rate below one frame per second would never fill a block.
    if (rate < 1) throw AIToolError("Orvik could not read this range's audio format.");
    checkTime();

    Reading reading;
    reading.from = start;
    reading.to = end;
    reading.fileDuration = duration;
    reading.sourceStart = start;
    // The number of frames that counts as the whole range, against which the decoded frames are
    // measured below: 1.5 s at 44100 Hz is 66150.
    const auto wanted = static_cast<std::int64_t>(std::llround((end - start) * rate));
    std::vector<std::shared_ptr<const WaveformChunk>> chunks;
    ChunkBuilder builder(channels, 0);
    std::int64_t stored = 0;
    try {
        reader = std::make_unique<platform::media::AudioSampleReader>(
            file, platform::media::AudioSampleReader::Options{rate, channels, 1});
        reader->seek(start);
        constexpr std::size_t kBlock = 16384;
        std::vector<float> block(kBlock * static_cast<std::size_t>(channels));
        while (stored < wanted) {
            checkTime();
            // The last block is cut to what is left, so the read never runs past the range: for
            // 66150 frames, four blocks of 16384 and then one of 614.
            const auto asked = static_cast<std::size_t>(std::min<std::int64_t>(wanted - stored, kBlock));
            const std::size_t got = reader->read(block.data(), asked);
            // The track ended early. This is not an error yet: the coverage checks after the loop
            // decide whether the shortfall matters.
            if (got == 0) break;
            // Never more than the reader says it wrote, and never past the block.
            const std::size_t frames = std::min(got, asked);
            // The builder is given a count of interleaved samples, not frames: a full stereo block
            // is 32768 values.
            builder.append(block.data(), frames * static_cast<std::size_t>(channels), chunks);
            stored += static_cast<std::int64_t>(frames);
        }
    } catch (const platform::media::MediaReadError&) {
        throw AIToolError("Orvik could not finish reading this audio range.");
    }
    // The reader gives silence where the track has no sample yet (a sound that starts late on
    // the file's clock): that is missing sound, not quiet sound.
    const std::int64_t missing = reader ? std::min(reader->leadingSilence(), stored) : 0;
    reading.decodedFrames = stored - missing;
    // Tested before the partial gap, so a range that lies wholly ahead of the sound is told it has
    // no samples rather than that its coverage is broken.
    if (stored - missing == 0) throw AIToolError("No audio samples were found in the requested source range.");
    if (missing > 2)
        throw AIToolError(
            "This source range has discontinuous or missing audio coverage; no complete audio report was returned.");
    // Two frames of difference are allowed, since the range's ends seldom fall exactly on a frame;
    // at 48000 Hz that is about 0.04 ms.
    if (std::llabs(wanted - stored) > 2)
        throw AIToolError("This source range has incomplete audio coverage; no complete audio report was returned.");
    // The last chunk is rarely full, so the builder still holds it; without this the end of the
    // range would be missing from the peaks.
    if (auto last = builder.finish()) chunks.push_back(std::move(last));
    reading.peaks.sampleRate = rate;
    reading.peaks.channelCount = channels;
    reading.peaks.chunks = std::move(chunks);
    reading.peaks.isComplete = true;
    return reading;
}

// Polls from the event loop every 15 ms instead of blocking. The first poll also goes through a
// timer, so `done` is never called before this function has returned.
void waveformPeaks(const fs::path& file, Deadline deadline, std::function<void(std::optional<WaveformPeaks>)> done) {
    struct Wait {
        std::shared_ptr<WaveformStream> stream;
        std::optional<WaveformPeaks> latest;
        std::function<void(std::optional<WaveformPeaks>)> done;
        Deadline deadline;
    };
    auto wait = std::make_shared<Wait>();
    wait->stream = WaveformStore::shared().peaks(file.lexically_normal());
    wait->done = std::move(done);
    wait->deadline = deadline;
    // The function holds only a weak reference to itself; a strong one would be a cycle that keeps
    // it and the wait state in memory for good. The pending timer owns it between polls.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [wait, weak = std::weak_ptr<std::function<void()>>(poll)] {
        // An empty take means nothing new has come, so the summary from an earlier poll is kept
        // and can still be handed over at the deadline.
        if (auto value = wait->stream->take()) wait->latest = std::move(value);
        const bool complete = wait->latest && wait->latest->isComplete;
        if (complete || wait->stream->isFinished() || std::chrono::steady_clock::now() >= wait->deadline) {
            wait->stream->cancel();
            // Moved out before the call, and no further timer is set on this path, so the callback
            // runs once.
            auto finish = std::move(wait->done);
            return finish(std::move(wait->latest));
        }
        if (auto again = weak.lock()) QTimer::singleShot(15, [again] { (*again)(); });
    };
    // The poll keeps itself alive through the timer's copy until it ends.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

namespace {

void listenBeatStep(const fs::path& file, double duration, double from, double to, JSONValue::Object object,
              std::function<void(Outcome)> done) {
    // The whole file's length decides, not the range's: ten seconds out of a file over the limit
    // get no beats either. The levels already in `object` are still returned.
    if (duration > AIBeats::mostSeconds) {
        object["beats"] =
            "not analyzed: this file exceeds the 15-minute music analysis limit; use beats=false for bounded "
            "source-range levels and silences";
        object["beat_note"] = "No beat decoding was started. Source-range levels and silences above are independent of "
                              "beat analysis.";
        return done(std::move(object));
    }
    AIBeats::shared().analysis(file, from, to, [object = std::move(object), from, to, done = std::move(done)](
                                                   AIBeats::Outcome outcome) mutable {
        // A failed beat analysis replaces the whole answer, including the levels gathered so far.
        if (auto* error = std::get_if<AIToolError>(&outcome)) return done(*error);
        auto beats = AIBeats::report(std::get<std::optional<AIBeats::Analysis>>(outcome), from, to, 1);
        std::string note = "Beat analysis uses a shared whole-song window (up to 15 minutes), not only source_in/source_out.";
        // The report's own note is copied out before the merge moves its values away, and the
        // joined note is set after it, since the merge would overwrite it.
        if (auto it = beats.find("beat_note"); it != beats.end())
            if (const std::string* weak = it->second.stringValue()) note += " " + *weak;
        mergeEntries(object, std::move(beats));
        object["beat_note"] = note;
        done(std::move(object));
    });
}

}  // namespace

void listen(const fs::path& file, const AIToolArguments& arguments, const std::string& label, bool beats,
            Deadline deadline, double silenceDB, double minimumSilence, std::function<void(Outcome)> done) {
    const auto sourceIn = arguments.number("source_in");
    const auto sourceOut = arguments.number("source_out");
    // One bound is enough to take this path; `read` fills in the other from the file's start or
    // end.
    if (sourceIn || sourceOut) {
        // The control answers at the deadline even while the analysis queue is busy with other reads.
        auto control = AIListenReadControl::make();
        control->armTimeout(deadline);
        return control->run(
            [file, sourceIn, sourceOut, deadline](const AIListenReadControl& self) {
                return read(file, sourceIn, sourceOut, deadline, &self);
            },
            [control, file, label, beats, silenceDB, minimumSilence, sourceOut,
             done = std::move(done)](AIListenReadControl::Outcome result) mutable {
                control->markFinished();
                if (auto* error = std::get_if<AIToolError>(&result)) return done(*error);
                const Reading& reading = std::get<Reading>(result);
                const auto windows = reading.levelWindows();
                JSONValue::Object object{{"listened_to", label},
                                         {"from", AIAudioLevels::rounded(reading.from, 0.001)},
                                         {"to", AIAudioLevels::rounded(reading.to, 0.001)}};
                // The windows already carry file times, so the silences and the curve can be
                // compared directly with source_in and source_out.
                mergeEntries(object, AIAudioLevels::json(AIAudioLevels::report(windows, silenceDB, minimumSilence),
                                                  AIAudioLevels::curve(windows, 40), true));
                if (!beats) return done(std::move(object));
                listenBeatStep(file, reading.fileDuration, reading.from, sourceOut.value_or(reading.fileDuration),
                         std::move(object), std::move(done));
            });
    }
    waveformPeaks(file, deadline, [file, label, beats, silenceDB, minimumSilence, done = std::move(done)](
                                      std::optional<WaveformPeaks> peaks) mutable {
        if (!peaks || peaks->chunks.empty()) return done(unreadableFile(file));
        // The length of the summary so far, which is shorter than the file when the deadline came
        // first; "to" below then marks how far the store had read.
        const double duration = peaks->duration();
        const auto windows = AIAudioLevels::windows(*peaks, 0, duration);
        JSONValue::Object object{{"listened_to", label}, {"from", 0.0}, {"to", AIAudioLevels::rounded(duration, 0.001)}};
        mergeEntries(object, AIAudioLevels::json(AIAudioLevels::report(windows, silenceDB, minimumSilence),
                                          AIAudioLevels::curve(windows, 40), true));
        if (!peaks->isComplete)
            object["note"] = "Orvik has read the first " + fixedDigits(duration, 1) +
                             " s so far; this is a partial report, not the file duration. Call listen again for the rest.";
        if (!beats) return done(std::move(object));
        // The file's own length decides the beat window, not what the summary holds so far.
        using Length = std::variant<double, AIToolError>;
        // Finding the length opens the file and blocks, so it is run through the media analysis
        // queue rather than on the main thread.
        runThen(
            MediaRead::analysis(),
            [file]() -> Length {
                try {
                    return AIListenAudioWindow::duration(file);
                } catch (const AIToolError& e) {
                    // The refusal is returned as a value so that it reaches the continuation
                    // below, which passes it to `done`.
                    return e;
                }
            },
            [file, object = std::move(object), done = std::move(done)](Length length) mutable {
                if (auto* error = std::get_if<AIToolError>(&length)) return done(*error);
                const double d = std::get<double>(length);
                listenBeatStep(file, d, 0, d, std::move(object), std::move(done));
            });
    });
}

}  // namespace tavlen::AIListenAudioWindow
