/*
 * Reads small fixture files through AudioSampleReader and holds the interleaved floats against a
 * reference: ffmpeg's decode of the same file, a second reader with other options, or one unbroken
 * read from the start. readAll drains a reader into a vector, judged has ffmpeg convert to the
 * same rate and layout, and maxDifference reduces two vectors to their worst error. A reader keeps
 * its position, so a drained one gives nothing more until a seek. The last test covers files and
 * options the constructor refuses.
 */
#include "platform/media/AudioSampleReader.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

using namespace platform::media;
using mediatest::fixtures;
using mediatest::runTool;

namespace {

// read takes and returns frames, not floats: 777 frames of stereo fill 1554 floats. So channels
// must equal the reader's output count, or the buffer has the wrong size. The first read of 0
// frames ends the loop.
std::vector<float> readAll(AudioSampleReader& reader, int channels, std::size_t chunk = 1000) {
    std::vector<float> all;
    std::vector<float> buffer(chunk * channels);
    while (std::size_t n = reader.read(buffer.data(), chunk)) all.insert(all.end(), buffer.begin(), buffer.begin() + n * channels);
    return all;
}

// ffmpeg's own decode of the file, converted the same way (the down-mix kept within full scale).
std::vector<float> judged(const std::filesystem::path& file, int rate, int channels) {
    // The "file:" prefix keeps a colon in the path from being taken for a protocol, and f32le has
    // no header, so the tool's whole output is samples.
    auto out = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-map", "0:a:0", "-af",
                        "aresample=" + std::to_string(rate) + ":rematrix_maxval=1.0,aformat=sample_fmts=flt:channel_layouts=" +
                            (channels == 1 ? "mono" : "stereo"),
                        "-f", "f32le", "-"});
    // The division drops a trailing partial sample. Empty output gives an empty vector, which the
    // caller has to check for.
    std::vector<float> samples(out.out.size() / sizeof(float));
    std::memcpy(samples.data(), out.out.data(), samples.size() * sizeof(float));
    return samples;
}

// Compares only the stretch both vectors have, so lengths need their own check and an empty
// overlap counts as 0. from is an offset in floats into b and must not exceed b.size(), as the
// subtraction is unsigned.
double maxDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from = 0) {
    double worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size() - from); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[from + i])));
    return worst;
}

}  // namespace

TEST(AudioSampleReaderTest, SamplesMatchFfmpegsDecode) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char* name;
        std::filesystem::path mediatest::Fixtures::*file;
        AudioSampleReader::Options options;
        int sourceChannels, sourceRate;
    };
    // The first two cases keep the rate and change only the channels; the last two keep one
    // channel and change only the rate, once up and once down. A failure thus points at mixing or
    // at resampling.
    const std::vector<Case> cases = {
        {"5.1 mixed down", &mediatest::Fixtures::surround, {48000, 2}, 6, 48000},
        {"5.1 to mono", &mediatest::Fixtures::surround, {48000, 1}, 6, 48000},
        {"resampled", &mediatest::Fixtures::mono44k, {48000, 1}, 1, 44100},
        {"movie track at 44.1 kHz", &mediatest::Fixtures::h264Audio, {44100, 1}, 1, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& file = fixtures().*(c.file);
        AudioSampleReader reader(file, c.options);
        EXPECT_EQ(reader.sourceChannels(), c.sourceChannels);
        EXPECT_EQ(reader.sourceSampleRate(), c.sourceRate);
        EXPECT_NEAR(reader.duration(), 1.0, 0.05);
        // 777 frames divide a second evenly at neither 48000 nor 44100, so reads don't end on
        // round positions.
        std::vector<float> ours = readAll(reader, c.options.channels, 777);
        std::vector<float> theirs = judged(file, c.options.sampleRate, c.options.channels);
        ASSERT_FALSE(theirs.empty());
        // Two frames of slack for the resampler's tail, counted in floats: 4 for stereo, 2 for
        // mono.
        EXPECT_NEAR(double(ours.size()), double(theirs.size()), 2.0 * c.options.channels);
        EXPECT_LT(maxDifference(ours, theirs), 2e-4);
        EXPECT_EQ(reader.read(ours.data(), 10), 0u);  // stays at the end
    }
}

// Rate 0 and channels 0 read the source as it is: its own rate and every channel, unmixed, the
// same samples as ffmpeg's plain float decode.
TEST(AudioSampleReaderTest, ReadsTheSourcesOwnRateAndChannels) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    for (const auto& [file, channels, rate] : {std::tuple{fixtures().surround, 6, 48000}, std::tuple{fixtures().mono44k, 1, 44100}}) {
        SCOPED_TRACE(file.filename().string());
        AudioSampleReader reader(file, {0, 0});
        EXPECT_EQ(reader.outputChannels(), channels);
        EXPECT_EQ(reader.outputSampleRate(), rate);
        const std::vector<float> ours = readAll(reader, channels, 500);
        auto out = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-map", "0:a:0", "-f",
                            "f32le", "-"});
        std::vector<float> theirs(out.out.size() / sizeof(float));
        std::memcpy(theirs.data(), out.out.data(), theirs.size() * sizeof(float));
        ASSERT_FALSE(theirs.empty());
        // Nothing is resampled or mixed here, so no tolerance is needed. The length is checked
        // apart because maxDifference ignores a surplus.
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_EQ(maxDifference(ours, theirs), 0.0);
    }
}

// A mono source spread at equal power would come out at about 0.707 on each side. Equality with
// the mono read rules that out, and the peak check rules out both reads being lowered alike.
TEST(AudioSampleReaderTest, MonoSourcesReadAtFullLevelOnBothSides) {
    AudioSampleReader reader(fixtures().mono44k, {44100, 2});
    std::vector<float> stereo = readAll(reader, 2);
    AudioSampleReader mono(fixtures().mono44k, {44100, 1});
    std::vector<float> single = readAll(mono, 1);
    ASSERT_EQ(stereo.size(), single.size() * 2);
    float peak = 0;
    for (std::size_t i = 0; i < single.size(); ++i) {
        ASSERT_EQ(stereo[2 * i], single[i]);
        ASSERT_EQ(stereo[2 * i + 1], single[i]);
        peak = std::max(peak, std::fabs(single[i]));
    }
    EXPECT_NEAR(peak, 0.125, 0.002);  // ffmpeg's sine source is an eighth of full scale
}

TEST(AudioSampleReaderTest, SeekingIsSampleAccurate) {
    // PCM comes back exactly; AAC rebuilt after a seek differs by no more than its coding noise.
    for (auto [file, tolerance] : {std::pair{fixtures().mono44k, 1e-5}, std::pair{fixtures().surround, 3e-3}}) {
        SCOPED_TRACE(file.string());
        AudioSampleReader whole(file, {48000, 2});
        std::vector<float> all = readAll(whole, 2);
        // One reader serves every seek, so the jumps go back as well as forward and anything left
        // over from the previous position would show.
        AudioSampleReader reader(file, {48000, 2});
        for (double t : {0.5, 0.1234, 0.9, 0.0, 0.75}) {
            SCOPED_TRACE(t);
            reader.seek(t);
            std::vector<float> part(4800 * 2);
            std::size_t n = reader.read(part.data(), 4800);
            ASSERT_GT(n, 0u);
            // A read near the end may return fewer than 4800 frames; the unused zeros must not be
            // compared.
            part.resize(n * 2);
            // Rounds to a frame before doubling, so the index lands on a left sample: 0.1234 s is
            // frame 5923, float 11846.
            std::size_t at = static_cast<std::size_t>(std::llround(t * 48000)) * 2;
            EXPECT_LT(maxDifference(part, all, at), tolerance);
        }
        // Seeking past the end is no error; the next read just finds no frames.
        reader.seek(5.0);
        float sample[2];
        EXPECT_EQ(reader.read(sample, 1), 0u);
    }
}

TEST(AudioSampleReaderTest, UnreadableFilesThrow) {
    const std::vector<std::filesystem::path> files = {fixtures().truncated, fixtures().h264Odd, fixtures().still,
                                                      fixtures().folder / "missing.wav"};
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // The braces matter: with parentheses this statement would declare a variable named file
        // instead of opening one.
        EXPECT_THROW(AudioSampleReader{file}, MediaReadError);
    }
    EXPECT_THROW(AudioSampleReader(fixtures().surround, {48000, 65}), MediaReadError);  // past the mixer's 64
    EXPECT_THROW(AudioSampleReader(fixtures().surround, {48000, -1}), MediaReadError);
    EXPECT_EQ(AudioSampleReader(fixtures().surround, {48000, 6}).outputChannels(), 6);
}
