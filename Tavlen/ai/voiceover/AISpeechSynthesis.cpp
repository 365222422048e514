/*
 * Speaks a line in three steps: speak fills memory on a worker thread, encode levels the samples
 * and times the words, and write puts the result in a file. run chains them, so a refusal,
 * time-out or cancel in speak throws before a file is touched. The caller and the worker share
 * stop_, which asks the speaker to end early, while cancelled_ records that cancel() was the
 * cause. Neither flag is reset, which is why an object speaks once. The static halves use no
 * object state.
 */
#include "Tavlen/ai/voiceover/AISpeechSynthesis.h"

#include "Tavlen/ai/audio/AIGeneratedAudio.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AIVoiceWords.h"
#include "platform/text/Graphemes.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <stdexcept>
#include <thread>

namespace tavlen::AISpeechSynthesis {

namespace {

using platform::speech::InstalledVoice;
using platform::speech::SpokenAudio;

Voice voiceRecord(const InstalledVoice& v) {
    Voice voice;
    voice.identifier = v.identifier;
    voice.name = v.name;
    voice.language = v.language;
    voice.gender = v.gender == InstalledVoice::Gender::male     ? Voice::Gender::male
                   : v.gender == InstalledVoice::Gender::female ? Voice::Gender::female
                                                                : Voice::Gender::unspecified;
    voice.quality = 1;
    voice.isNovelty = v.isVariant;
    return voice;
}

}  // namespace

SystemSynthesis::SystemSynthesis() : SystemSynthesis(espeakSystemSpeaker()) {}

SystemSynthesis::SystemSynthesis(std::shared_ptr<AISystemSpeaker> speaker) : speaker_(std::move(speaker)) {}

// Only raises the flag; there is no thread left to join, because speak joins its own worker before
// it ends.
SystemSynthesis::~SystemSynthesis() { stop_ = true; }

std::vector<Voice> installedVoices() {
    return installedVoices(*espeakSystemSpeaker());
}

std::vector<Voice> installedVoices(AISystemSpeaker& speaker) {
    std::vector<Voice> voices;
    for (const InstalledVoice& v : speaker.installedVoices()) voices.push_back(voiceRecord(v));
    return voices;
}

std::chrono::milliseconds timeout(std::string_view line) {
    // A line of 10 characters gets 20000 + 6000 ms, which is 26 s.
    return std::chrono::milliseconds(20000 + 600 * static_cast<std::int64_t>(platform::text::graphemeCount(line)));
}

int wordsPerMinute(double rate) {
    if (!std::isfinite(rate)) rate = 0.5;
    // (rate, words per minute): the rates the rate table gives the speeds 0.5, 1, 2 and 2.1,
    // at those multiples of eSpeak's 175; beyond the table eSpeak's own bounds hold.
    struct Point {
        double rate, wpm;
    };
    static constexpr Point points[] = {{0.0, 87.5}, {0.5, 175}, {0.6815, 350}, {0.7, 367.5}, {1.0, 450}};
    double wpm = points[0].wpm;
    // Rates at or above the last point are held to its value, so the loop below always finds a
    // segment.
    if (rate >= points[std::size(points) - 1].rate) {
        wpm = points[std::size(points) - 1].wpm;
    } else {
        for (std::size_t k = 1; k < std::size(points); ++k) {
            // Stops at the first point not below the rate, then interpolates from the point before
            // it. A rate of 0.6 lies 0.551 of the way from 0.5 to 0.6815, giving 175 + 0.551 *
            // 175, rounded to 271.
            if (rate > points[k].rate) continue;
            const Point a = points[k - 1], b = points[k];
            // A negative rate would extrapolate below the table; holding the fraction at 0 gives
            // 87.5, rounded to 88.
            const double f = std::max(0.0, (rate - a.rate) / (b.rate - a.rate));
            wpm = a.wpm + f * (b.wpm - a.wpm);
            break;
        }
    }
    return std::clamp(static_cast<int>(std::lround(wpm)), 80, 450);
}

int espeakPitch(double pitch) {
    if (!std::isfinite(pitch)) pitch = 1;
    const double octaves = std::log2(std::clamp(pitch, 0.5, 2.0));  // -1 … 1
    // The halves differ in slope because the scale has 50 steps below normal and 49 above: 0.5
    // gives 0, 1 gives 50, 1.5 gives 79 and 2 gives 99.
    const double value = octaves >= 0 ? 50 + 49 * octaves : 50 + 50 * octaves;
    return std::clamp(static_cast<int>(std::lround(value)), 0, 99);
}

void SystemSynthesis::cancel() {
    // Set before stop_, so a speak that ends because of this stop also finds the cancel recorded.
    cancelled_ = true;
    stop_ = true;
}

Output SystemSynthesis::run(const std::string& line, const Voice& voice, double pitch, double rate,
                            const std::filesystem::path& url) {
    return write(line, speak(line, voice, pitch, rate), url);
}

SystemSynthesis::SpokenLine SystemSynthesis::speak(const std::string& line, const Voice& voice, double pitch, double rate) {
    // The exchange lets one of several simultaneous callers through. It comes before the checks,
    // so a call refused for a missing voice uses the object up too.
    if (used_.exchange(true)) throw std::logic_error("A system synthesis speaks one line only.");
    const std::string missing = "The voice " + voice.name + " is no longer installed on this computer.";
    if (!speaker_) throw AIToolError(missing);
    // Asked again at the time of speaking, since the voice may have gone since it was chosen. The
    // match is by identifier, which is also what the speaker receives as the name.
    const auto installed = speaker_->installedVoices();
    const bool found = std::any_of(installed.begin(), installed.end(),
                                   [&](const InstalledVoice& v) { return v.identifier == voice.identifier; });
    if (!found) throw AIToolError(missing);

    platform::speech::SpeechVoice speechVoice;
    speechVoice.name = voice.identifier;
    speechVoice.rate = wordsPerMinute(rate);
    speechVoice.pitch = espeakPitch(pitch);

    // The worker is joined before run returns, whatever happened: a stopped synthesis ends at
    // eSpeak's next block of samples.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    SpokenAudio audio;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            audio = speaker_->speak(line, speechVoice, stop_);
        } catch (...) {
            // An exception leaving a thread function would end the program, so it is carried to
            // the calling thread instead.
            failure = std::current_exception();
        }
        // Setting `done` under the mutex means the waiting thread cannot miss it between testing
        // and sleeping.
        std::lock_guard guard(mutex);
        done = true;
        finished.notify_all();
    });
    bool timedOut = false;
    {
        std::unique_lock wait(mutex);
        const auto limit = testTimeout_.value_or(timeout(line));
        // The predicate handles spurious wake-ups and a worker that finished before the wait
        // began.
        timedOut = !finished.wait_for(wait, limit, [&] { return done; });
    }
    if (timedOut) stop_ = true;
    // Needed on each path, as the worker uses the locals above by reference. After it, `audio` and
    // `failure` can be read without the lock.
    worker.join();

    // Tested first because a time-out also raises stop_, which can mark the audio as stopped and
    // would otherwise read as a cancel.
    if (timedOut) throw AIToolError("Speaking the line took too long; the voice may be broken. Try another voice.");
    if (cancelled_ || audio.stopped) throw AIToolError("Speaking the line was cancelled.");
    if (failure) {
        // Only a SpeechError is reworded; other exceptions leave speak unchanged.
        try {
            std::rethrow_exception(failure);
        } catch (const platform::speech::SpeechError&) {
            throw AIToolError("The voice " + voice.name + " produced no sound for this line.");
        }
    }
    // Past this point the rate is positive, so the duration in write never divides by zero for a
    // line from speak.
    if (audio.sampleRate <= 0 || audio.samples.empty())
        throw AIToolError("The voice " + voice.name + " produced no sound for this line.");

    SpokenLine spoken;
    spoken.sampleRate = audio.sampleRate;
    spoken.samples = std::move(audio.samples);
    spoken.markers.reserve(audio.words.size());
    for (const auto& word : audio.words) spoken.markers.push_back({word.location, word.length, word.sample, std::nullopt});
    return spoken;
}

Output SystemSynthesis::write(const std::string& line, const SpokenLine& spoken, const std::filesystem::path& url) {
    return write(encode(line, spoken), url);
}

SystemSynthesis::EncodedLine SystemSynthesis::encode(const std::string& line, const SpokenLine& spoken, int parts) {
    EncodedLine encoded;
    encoded.encoding = encodeVoiceoverAudio(spoken.samples, spoken.sampleRate, parts);
    // Times are measured on the levelled samples, exactly what the file holds.
    encoded.words = AIVoiceWords::words(line, spoken.markers, encoded.encoding.samples, spoken.sampleRate);
    return encoded;
}

Output SystemSynthesis::write(const EncodedLine& encoded, const std::filesystem::path& url) {
    // Written before the output is filled in, so a failed write throws and no result names the
    // file.
    writeVoiceoverFile(encoded.encoding, url);
    Output output;
    output.url = url;
    // Length in seconds from the encoded samples: 48000 of them at 24000 per second give 2.
    output.duration = static_cast<double>(encoded.encoding.samples.size()) / encoded.encoding.sampleRate;
    output.words = encoded.words;
    return output;
}

}  // namespace tavlen::AISpeechSynthesis
