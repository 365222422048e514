/*
 * Writes the float WAV files of an inspection: the whole mix from a raw sample file, and a short
 * audition cut from a source. Both put a 44-byte header in front of the samples, so the data size
 * must be known before the first byte goes out. Both write through a file that must not exist yet
 * and end with a checked close. Failures leave as exceptions.
 */
#include "Tavlen/ai/inspect/AIInspectionFiles.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/media/AudioSampleReader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tavlen::AIInspection {

namespace fs = std::filesystem;

namespace {

// Lowest byte first, as WAV wants, whatever the machine's own order: 0x01020304 is stored as 04 03
// 02 01.
void put32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

// Reads errno, so it has to follow the failed call directly; an errno of 0 is reported as EIO.
[[noreturn]] void fail(const std::string& what, const fs::path& file) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(), what + " " + file.string());
}

// A file descriptor that closes itself.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// write() may take fewer bytes than offered, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated.
void writeAll(int fd, const void* bytes, std::size_t size, const fs::path& file) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Could not write", file);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A new file at the target, made only when nothing is there, so nothing is ever replaced. A
// writer that fails leaves what it wrote: the run removes the inspection folder then.
class NewFile {
public:
    explicit NewFile(fs::path target) : target_(std::move(target)) {
        fd_.fd = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_.fd < 0) fail("Could not create", target_);
    }
    int fd() const { return fd_.fd; }
    void finish() {
        const int fd = fd_.fd;
        // Given up before the close, so the destructor cannot close the same number again if
        // fail() throws. The close is checked because a write error may show up only here.
        fd_.fd = -1;
        if (::close(fd) != 0) fail("Could not write", target_);
    }

private:
    fs::path target_;
    Descriptor fd_;
};

}  // namespace

// The sizes are cut to 32 bits, so callers must keep `dataBytes` plus 36 within that. One second
// of 48 kHz stereo has 8-byte frames, 384000 data bytes and a RIFF size of 384036.
std::array<unsigned char, 44> wavHeader(std::uint64_t dataBytes, int sampleRate, int channels) {
    std::array<unsigned char, 44> h{};
    const auto data = static_cast<std::uint32_t>(dataBytes);
    const auto frameBytes = static_cast<std::uint16_t>(channels * 4);
    std::memcpy(h.data(), "RIFF", 4);
    // Counts all that follows this field: the 44 header bytes less the first 8, plus the data.
    put32(h.data() + 4, data + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 3);  // IEEE float
    put16(h.data() + 22, static_cast<std::uint16_t>(channels));
    put32(h.data() + 24, static_cast<std::uint32_t>(sampleRate));
    put32(h.data() + 28, static_cast<std::uint32_t>(sampleRate) * frameBytes);
    put16(h.data() + 32, frameBytes);
    put16(h.data() + 34, 32);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data);
    return h;
}

void writeWAV(const fs::path& rawAudio, const fs::path& wav, const ExportCancellation& cancel) {
    Descriptor raw;
    raw.fd = ::open(rawAudio.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw.fd < 0) fail("Could not open", rawAudio);
    // The raw mix is only a step on the way: it never outlives this call.
    struct Remove {
        const fs::path& file;
        // Runs on every way out from here, exceptions included. The error code keeps a failed
        // removal from throwing out of a destructor.
        ~Remove() {
            std::error_code ec;
            fs::remove(file, ec);
        }
    } remove{rawAudio};

    const off_t size = ::lseek(raw.fd, 0, SEEK_END);
    if (size < 0) fail("Could not read", rawAudio);
    // Tested before the target is created, so a mix that is too long leaves no WAV behind.
    if (static_cast<std::uint64_t>(size) > mostWAVBytes)
        throw AIToolError("Inspection audio exceeds the WAV size limit; inspect a shorter project.");
    // Back to the start after measuring; otherwise the first read would meet the end and the WAV
    // would hold only its header.
    if (::lseek(raw.fd, 0, SEEK_SET) != 0) fail("Could not read", rawAudio);

    NewFile out(wav);
    // The samples are copied unconverted, so the raw mix must already be interleaved 32-bit float
    // stereo at 48 kHz.
    const auto header = wavHeader(static_cast<std::uint64_t>(size), 48000, 2);
    writeAll(out.fd(), header.data(), header.size(), wav);
    std::vector<unsigned char> chunk(1 << 20);
    for (;;) {
        const ssize_t n = ::read(raw.fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Could not read", rawAudio);
        }
        if (n == 0) break;
        // Asked once per chunk of at most 1 MiB, about 2.7 s of sound.
        if (cancel) cancel->throwIfCancelled();
        writeAll(out.fd(), chunk.data(), static_cast<std::size_t>(n), wav);
    }
    out.finish();
}

void writeAudition(const fs::path& source, const fs::path& audition, double start, double end) {
    // The source's own rate and channels: an audition lets the listener hear the file as it is.
    platform::media::AudioSampleReader reader(source, {0, 0, 1});
    const int rate = reader.outputSampleRate();
    const int channels = reader.outputChannels();
    const auto length = static_cast<std::int64_t>(std::llround(std::max(reader.duration(), 0.0) * rate));
    // Counted in whole frames and held inside the source. At 44100 Hz, a 10 s source asked for 9
    // to 14 s starts at frame 396900; the span is cut to 3 s, then to the 44100 frames left.
    const std::int64_t first = std::min<std::int64_t>(length, std::llround(std::max(start, 0.0) * rate));
    double span = std::min(end - start, 3.0);
    // std::min hands a NaN first argument through, so it is replaced before rounding.
    if (std::isnan(span)) span = 3;
    const std::int64_t count = std::min<std::int64_t>(length - first, std::llround(span * rate));
    // Also met when the start lies at or past the end of the source, or the end is not after the
    // start.
    if (count < 1) throw AIToolError("Could not allocate the short audition.");
    std::vector<float> samples;
    try {
        samples.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
    } catch (const std::bad_alloc&) {
        throw AIToolError("Could not allocate the short audition.");
    }
    reader.seek(static_cast<double>(first) / rate);
    std::size_t got = 0;
    // The reader counts frames while the buffer counts samples, hence the offset times `channels`.
    // A read may return fewer frames than asked for; 0 ends the loop.
    while (got < static_cast<std::size_t>(count)) {
        const std::size_t n =
            reader.read(samples.data() + got * static_cast<std::size_t>(channels), static_cast<std::size_t>(count) - got);
        if (n == 0) break;
        got += n;
    }
    // A short read would leave zeros, heard as silence, at the end of the buffer. It fails here,
    // before the target is created.
    if (got < static_cast<std::size_t>(count)) throw AIToolError("The short audition was incomplete.");

    NewFile out(audition);
    // Three seconds of 48 kHz stereo make 144000 frames, 288000 samples and 1152000 bytes.
    const std::uint64_t bytes = samples.size() * sizeof(float);
    const auto header = wavHeader(bytes, rate, channels);
    writeAll(out.fd(), header.data(), header.size(), audition);
    writeAll(out.fd(), samples.data(), bytes, audition);  // little-endian floats, as WAV wants
    out.finish();
}

}  // namespace tavlen::AIInspection
