#pragma once
// How a batch's audio is cut back into its parts: one stretch of the batch audio per part, as
// the run's split finds it and the checkpoint keeps it. Pure values; any thread.
#include "Tavlen/cloud/voice/PellamVoiceBatch.h"
#include "core/tracks/TimedWord.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace tavlen {

struct PellamVoiceSplit {
    struct Slice {
        PellamVoiceBatch::Part part;
        double start = 0;  // seconds in the batch audio
        double end = 0;

        bool operator==(const Slice&) const = default;

        // {"part": {"line": n, "text": s}, "start": x, "end": y}.
        mcpkit::JSONValue storedValue() const;
        // All three keys required, other keys ignored; throws PellamStoredFormError naming `path`.
        static Slice fromStored(const mcpkit::JSONValue& value, const std::string& path);
    };

    // Every refused split; the batch's audio and line mapping stay usable for a resume.
    class Problem : public std::runtime_error {
    public:
        Problem();
    };

    // One slice per part, in part order: the first starts at 0, the last ends at the audio's
    // end, neighbours share their boundary. `words` are those recognised in the batch audio, in
    // spoken order (their confidence is not read). Throws Problem; nothing partial.
    static std::vector<Slice> slices(const std::vector<PellamVoiceBatch::Part>& parts,
                                     const std::vector<TimedWord>& words, const std::vector<float>& samples,
                                     double sampleRate);

    // Where to cut between `from` and `to` (seconds): the middle sample of the longest quiet
    // run of 10 ms windows there, the earliest of equally long ones; the middle of the two times
    // when no window is quiet or the stretch is shorter than one sample.
    static double cutTime(const float* samples, std::size_t count, double from, double to, double sampleRate);
    static double cutTime(const std::vector<float>& samples, double from, double to, double sampleRate) {
        return cutTime(samples.data(), samples.size(), from, to, sampleRate);
    }
};

}  // namespace tavlen
