/*
 * Cuts a stretch of a media file into a temporary window file, reads that back as samples, checks
 * them and writes them as a new WAVE file. makeCloneReference drives the steps in that order and
 * waits for each, so a path is returned only after the reference is written. The samples carry no
 * rate with them: the speech check and the header both take them to be at cloneReferenceRate,
 * which the window must therefore already have.
 */
#include "Tavlen/ai/voiceover/AICloneReference.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/media/read/MediaRead.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace tavlen {

namespace {

// Ten minutes at 16 kHz: far beyond any reference clip, a bound on what one read allocates.
constexpr sf_count_t kMostFrames = 16000LL * 600;

// Lowest byte first, as RIFF requires, whatever the byte order of the machine.
void put32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::string pcm16WAVData(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate) {
    const std::uint64_t dataBytes = 2ULL * samples.size();
    // The limits keep the 32-bit fields from wrapping: the byte rate is twice the sample rate, so
    // that must stay below 2^31, and the RIFF size is the data plus 36 header bytes.
    if (sampleRate == 0 || sampleRate >= (1U << 31) || 36 + dataBytes >= (1ULL << 32))
        throw std::length_error("The audio does not fit a WAVE file.");
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of
    // the data chunk's head make 36.
    put32(out, static_cast<std::uint32_t>(36 + dataBytes));
    out += "WAVE";
    out += "fmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // one channel
    put32(out, sampleRate);
    // Bytes per second: 16000 samples of 2 bytes give 32000. The next two fields are bytes per
    // frame and bits per sample.
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, static_cast<std::uint32_t>(dataBytes));
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

std::vector<std::int16_t> readInt16Samples(const std::filesystem::path& url) {
    const std::string name = url.filename().string();
    if (const auto problem = platform::RegularFile::problem(url))
        throw AIToolError("Orvik could not read the audio file " + name + ": " + *problem);
    SF_INFO info{};
    // The smart pointer closes the file on each way out, including the throws below.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(url.c_str(), SFM_READ, &info), sf_close);
    if (!file) throw AIToolError("Orvik could not read the audio file " + name + ": " + sf_strerror(nullptr));
    // An empty file is no error here; the empty result then fails the speech check.
    if (info.frames < 1 || info.channels < 1) return {};
    // Must come before the allocation below. The bound counts frames, so a file at 48 kHz reaches
    // it after 200 s.
    if (info.frames > kMostFrames) throw AIToolError("The audio file " + name + " is too long for a voice reference.");
    std::vector<std::int16_t> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_short(file.get(), interleaved.data(), info.frames);
    if (read < 0) throw AIToolError("Orvik could not read the audio file " + name + ": " + sf_strerror(file.get()));
    // Sized by the frames actually read, so a short read leaves no trailing zeros.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(read));
    // Frames are interleaved: for stereo, L0 R0 L1 R1 becomes L0 L1.
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = interleaved[k * static_cast<std::size_t>(info.channels)];
    return samples;
}

bool hasSpeechToClone(const std::vector<std::int16_t>& samples) {
    // 3 s at 16 kHz, and one sample above a whisper; -32768 counts as 32768.
    if (samples.size() < 3 * static_cast<std::size_t>(cloneReferenceRate)) return false;
    return std::ranges::any_of(samples, [](std::int16_t s) { return std::abs(static_cast<int>(s)) > 300; });
}

std::filesystem::path makeCloneReference(const std::filesystem::path& source, const std::filesystem::path& folder,
                                         double start, double seconds, const std::function<bool()>& isCancelled) {
    const std::filesystem::path window =
        AudioWindowReader::read(source, start, start + seconds, folder, isCancelled);
    std::vector<std::int16_t> samples;
    try {
        // get() waits for the read and rethrows its error here, so the catch can remove the window
        // before passing it on.
        samples = run(MediaRead::voice(), [&] { return readInt16Samples(window); }).get();
    } catch (...) {
        // The error_code form does not throw, so a failed removal cannot replace the error being
        // passed on.
        std::error_code ignored;
        std::filesystem::remove(window, ignored);
        throw;
    }
    std::error_code ignored;
    std::filesystem::remove(window, ignored);  // nothing reads it again
    if (!hasSpeechToClone(samples))
        throw AIToolError("That part of " + source.filename().string() +
                          " has no speech to clone. Pick one person talking clearly for at least 5 seconds.");
    const std::string bytes = pcm16WAVData(samples, cloneReferenceRate);
    const std::filesystem::path reference = folder / "reference.wav";
    // Waiting here also keeps `reference` and `bytes` alive while the write uses them by
    // reference.
    run(MediaRead::voice(), [&] { platform::AtomicFile::write(reference, bytes); }).get();
    return reference;
}

}  // namespace tavlen
