/*
 * Finds the beats in a range of a media file and keeps the results in memory. A request first
 * probes the file on the analysis queue, then settles the range and looks in the cache, and
 * decodes and tracks the beats if nothing is stored. The cache is touched in the callbacks, not in
 * the queued work, so it has no lock. Beat times are file seconds throughout; report can map them
 * to other times for the AI.
 */
#include "Tavlen/ai/audio/AIBeats.h"

#include "Tavlen/ai/audio/AIAudioLevels.h"
#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaAsset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;

namespace {

std::string beatFileName(const fs::path& file) { return file.filename().string(); }

AIToolError beatsNoSound(const fs::path& file) { return AIToolError(beatFileName(file) + " has no sound to find beats in."); }
AIToolError beatsUnreadable(const fs::path& file) {
    return AIToolError("Orvik could not read the sound of " + beatFileName(file) + ".");
}

struct BeatProbe {
    std::optional<double> duration;  // nothing when the file cannot tell it
    bool hasAudio = false;
};

// A file that cannot be read is no error at this point: the probe keeps its defaults, and analysis
// then answers that there is no sound unless a stored result matches.
BeatProbe beatProbe(const fs::path& file) {
    BeatProbe probe;
    try {
        const auto asset = platform::media::loadAsset(file);
        if (std::isfinite(asset.duration) && asset.duration > 0) probe.duration = asset.duration;
        probe.hasAudio = !asset.audioTracks.empty();
    } catch (const platform::media::MediaReadError&) {
    }
    return probe;
}

}  // namespace

AIBeats& AIBeats::shared() {
    static AIBeats beats;
    return beats;
}

std::pair<double, double> AIBeats::analysedRange(double duration, double from, double to) {
    const double whole = std::clamp(duration, 0.0, mostSeconds);
    // Widening to the whole song lets differently trimmed clips of it share one cached result: 30
    // to 60 s of a 200 s song becomes 0 to 200. In a 1200 s file, 1000 to 1100 s stays as asked,
    // and 10 to 1100 s is cut to 10 to 910.
    if (to <= whole + 0.001) return {0, whole};
    return {from, std::min(from + mostSeconds, to)};
}

AIBeats::Key AIBeats::key(const fs::path& file, double from, double to) {
    Key k;
    // Normalised as text, without asking the file system, so two links to one file get separate
    // entries.
    k.path = file.lexically_normal().string();
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // Size and modification time give a changed file a new key. If either cannot be read, its
    // default stays and the key is still usable.
    if (!ec) k.size = static_cast<std::int64_t>(size);
    const auto modified = fs::last_write_time(file, ec);
    if (!ec) {
        const auto since = std::chrono::file_clock::to_sys(modified).time_since_epoch();
        k.modified = std::chrono::duration<double>(since).count();
    }
    k.from = from;
    k.to = to;
    return k;
}

AIBeats::Outcome AIBeats::decodeAndTrack(const fs::path& file, double from, double to) {
    std::vector<float> samples;
    try {
        platform::media::AudioSampleReader reader(file, {static_cast<int>(sampleRate), 1, 1});
        if (from > 0) reader.seek(from);
        const double span = std::max(0.0, to - from);
        // 10 s come to 110,250 samples. The loop asks for no more than this, in blocks of up to
        // 65,536.
        const auto wanted = static_cast<std::size_t>(std::llround(span * sampleRate));
        samples.resize(wanted + 4096);
        std::size_t got = 0;
        while (got < wanted) {
            const std::size_t n = reader.read(samples.data() + got, std::min<std::size_t>(wanted - got, 65536));
            // A read of 0 means the sound has ended; a range that reaches past it gives a shorter
            // buffer and no failure.
            if (n == 0) break;
            got += n;
        }
        samples.resize(got);
    } catch (const platform::media::MediaReadError&) {
        return beatsUnreadable(file);
    }
    if (samples.empty()) return beatsUnreadable(file);
    auto analysis = platform::audio::AudioBeatTracker::analyze(samples, sampleRate);
    // An empty analysis means the sound was decoded but no beat was found, and unlike an error it
    // gets cached.
    if (!analysis) return std::optional<Analysis>();
    // The tracker counts from the first sample it was given: in a range that starts at 1000 s, its
    // 2.5 s is 1002.5 s in the file.
    for (double& t : analysis->beats) t += from;
    for (double& t : analysis->downbeats) t += from;
    return std::optional<Analysis>(std::move(*analysis));
}

void AIBeats::store(const Key& key, const std::optional<Analysis>& analysis) { cache_[key] = analysis; }

void AIBeats::analysis(const fs::path& file, double from, double to, Done done) {
    // Both steps capture a plain this, so an AIBeats has to outlive its requests.
    runThen(MediaRead::analysis(), [file] { return beatProbe(file); },
            [this, file, from, to, done = std::move(done)](BeatProbe probe) mutable {
                // Without a known duration the wanted end stands in for it, so a range ending
                // within 900 s is analysed from 0.
                const double duration = probe.duration.value_or(to);
                const auto [a, b] = analysedRange(duration, from, to);
                const Key k = key(file, a, b);
                if (auto it = cache_.find(k); it != cache_.end()) return done(it->second);
                if (!probe.hasAudio) return done(beatsNoSound(file));
                // Requests in flight are not merged: each decodes, the last to finish stays cached.
                ++decodesStarted_;
                runThen(MediaRead::analysis(), [file, a = a, b = b] { return decodeAndTrack(file, a, b); },
                        [this, k, done = std::move(done)](Outcome outcome) {
                            // Errors are not stored, so a later request for the same range tries
                            // to decode again.
                            if (const auto* found = std::get_if<std::optional<Analysis>>(&outcome)) store(k, *found);
                            done(outcome);
                        });
            });
}

JSONValue::Object AIBeats::report(const std::optional<Analysis>& analysis, double from, double to, double tempoScale,
                                  const std::function<double(double)>& mapping) {
    // Here beats is a text and not a list, and tempo and downbeats are left out.
    if (!analysis) return {{"beats", "none: no clear beat in this sound"}};
    auto times = [&](const std::vector<double>& list) {
        JSONValue::Array out;
        // The range is tested in file seconds, before mapping, and a beat exactly at its end is
        // left out.
        for (double t : list)
            if (from - 0.001 <= t && t < to) out.push_back(AIAudioLevels::rounded(mapping ? mapping(t) : t, 0.01));
        return out;
    };
    JSONValue::Object out{{"tempo_bpm", AIAudioLevels::rounded(analysis->bpm * tempoScale, 0.1)},
                          {"beats", times(analysis->beats)},
                          {"downbeats", times(analysis->downbeats)}};
    // The weak beats are still listed; the note warns the AI about cutting on them.
    if (analysis->confidence < 0.3) out["beat_note"] = "The beat is weak or uneven here; cuts on these beats may not feel on time.";
    return out;
}

}  // namespace tavlen
