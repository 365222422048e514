#pragma once
// Where the beats of a piece of music are, for the AI tools: the sound of the analysed range
// (the whole song up to 15 minutes whenever the wanted range ends inside it) is decoded to mono
// at 11,025 Hz on the analysis queue and handed to the beat tracker. Results are kept per file
// identity and analysed range for the application's run (a reading is a few numbers per beat,
// each one a decode of its own). Main thread only, except the decode.
#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/audio/dsp/AudioBeatTracker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace tavlen {

class AIBeats {
public:
    using Analysis = platform::audio::AudioBeatTracker::Analysis;
    // A decoded range without a beat is a result too (no analysis).
    using Outcome = std::variant<std::optional<Analysis>, AIToolError>;
    using Done = std::function<void(Outcome)>;

    static constexpr double sampleRate = 11025;
    static constexpr double mostSeconds = 900;

    struct Key {
        std::string path;
        std::int64_t size = -1;
        double modified = 0;
        double from = 0;
        double to = 0;
        friend bool operator==(const Key&, const Key&) = default;
        friend bool operator<(const Key& a, const Key& b) {
            return std::tie(a.path, a.size, a.modified, a.from, a.to) < std::tie(b.path, b.size, b.modified, b.from, b.to);
        }
    };

    AIBeats() = default;
    static AIBeats& shared();

    // The range really analysed for a wanted from…to of a file that lasts `duration` seconds.
    static std::pair<double, double> analysedRange(double duration, double from, double to);
    static Key key(const std::filesystem::path& file, double from, double to);

    // Calls `done` on the main thread, once.
    void analysis(const std::filesystem::path& file, double from, double to, Done done);

    // The JSON of a range's beats; `mapping` turns file seconds into the times reported.
    static mcpkit::JSONValue::Object report(const std::optional<Analysis>& analysis, double from, double to,
                                            double tempoScale, const std::function<double(double)>& mapping = {});

    // Blocking: decode and track one range (any thread). Fails with the texts the AI sees.
    static Outcome decodeAndTrack(const std::filesystem::path& file, double from, double to);

    // Tests and instrumentation.
    std::size_t entryCount() const { return cache_.size(); }
    int decodesStarted() const { return decodesStarted_; }

private:
    void store(const Key& key, const std::optional<Analysis>& analysis);

    std::map<Key, std::optional<Analysis>> cache_;
    int decodesStarted_ = 0;
};

}  // namespace tavlen
