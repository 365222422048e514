#pragma once
// Writes planar float sound as AAC (libavcodec's native encoder) in an MPEG-4 audio file. The
// file is written under a temporary name in the destination's folder and moved into place only
// when complete, so a failed write leaves no partial file and never touches one already there.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::media {

class MediaWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the encoder searches for its quantizers. Its two-loop search spends the whole bit rate even
// on a plain tone; the fast search takes about a fifth of the time and, on speech, comes out as
// close to the input at the same rate. The fast search also leaves out temporal noise shaping
// and noise substitution, which cost time and bring speech nothing measurable.
enum class AACSearch { twoLoop, fast };

// `channels` holds one list of samples per channel, all of one length. Throws
// std::invalid_argument for input that describes no sound (no channel, unequal lengths, a
// rate below 1) and MediaWriteError, with the reason, when the file cannot be written.
//
// With the fast search, a sound of a few seconds or more is encoded in parts at once, one a core
// (at most four), and the parts' frames joined into one stream that decodes as one encoder's
// would. `parts` asks for that many (it is lowered so that no part is shorter than about two
// seconds); 0 lets the cores this process may use decide. The two-loop search always encodes
// the sound whole.
//
// With `heard`, it is also given the sound as a player decodes the file (its frames decoded
// from the very bytes written, the encoder's lead-in left out): one list a channel, each as
// long as the input.
void writeAACFile(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate,
                  const std::filesystem::path& destination, AACSearch search = AACSearch::twoLoop, int parts = 0,
                  std::vector<std::vector<float>>* heard = nullptr);

// Asked with the input and the sound as a player decodes the file: may change the input in place
// (never its length) and says whether it did.
using AACRevision = std::function<bool(std::vector<std::vector<float>>& channels,
                                       const std::vector<std::vector<float>>& heard)>;

// Encodes `channels` as above, then asks `revise` up to `rounds` times with the decoded sound.
// Only the frames that hear what a revision changed are encoded and decoded again (their
// packets take the old ones' place); the file is written once, after the last round, from
// `channels` as they then are.
void writeAACFile(std::vector<std::vector<float>>& channels, int sampleRate, int bitRate,
                  const std::filesystem::path& destination, AACSearch search, int rounds, const AACRevision& revise);

// A sound encoded in memory, not yet written: the same packets writeAACFile puts in its file.
class AACStream {
public:
    struct Data;  // the encoder's packets and setup
    AACStream();
    explicit AACStream(std::unique_ptr<Data> data);
    ~AACStream();
    AACStream(AACStream&&) noexcept;
    AACStream& operator=(AACStream&&) noexcept;
    Data* data() { return data_.get(); }
    const Data* data() const { return data_.get(); }

private:
    std::unique_ptr<Data> data_;
};

// The two halves of the revising writeAACFile, so that a sound can be encoded ahead of the moment
// its file is due: encodeAAC touches no file (same errors for the input and the encoder);
// writeAACFile(stream, …) writes the file as the one call would, with its errors and its
// temporary name. A stream may be written more than once. `parts` as for the first writeAACFile.
AACStream encodeAAC(std::vector<std::vector<float>>& channels, int sampleRate, int bitRate, AACSearch search, int rounds,
                    const AACRevision& revise, int parts = 0);
void writeAACFile(const AACStream& stream, const std::filesystem::path& destination);

}  // namespace platform::media
