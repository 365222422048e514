/*
 * Checks how a stretch of a recording becomes a 16 kHz mono 16-bit WAV for voice cloning, and when
 * it is refused. The WAV bytes and the speech rule are tested on sample vectors built in memory,
 * while makeCloneReference works on AAC files that ffmpeg generates into the fixture's folder.
 * Python's wave module and soxi read the header back, so it has to satisfy readers other than the
 * code that wrote it.
 */
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AICloneReference.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// A 180 Hz sine that starts at sample 0 with the value 0; amplitude 1 is full scale, 32767. The
// sample count is cut down to a whole number, not rounded.
std::vector<std::int16_t> tone16(double seconds, double amplitude) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * cloneReferenceRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 180 * static_cast<double>(i) / 16000)));
    return s;
}

// Strips line ends and spaces from the tail only, so a tool's one-line answer compares equal to a
// plain number.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

class CloneReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("clone-reference-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Such graphs run without end, so -t is what stops ffmpeg. A failed run is reported with the
    // tool's output, but the test goes on.
    fs::path source(const std::string& name, const std::string& graph, double seconds) {
        const fs::path file = folder / name;
        const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-t",
                                           std::to_string(seconds), "-c:a", "aac", file.string()},
                                          true);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return file;
    }
    fs::path folder;
};

TEST_F(CloneReferenceTest, TheHeaderReadsBackInPythonsWaveAndSoxi) {
    ORVIK_REQUIRE_TOOL("python3");
    ORVIK_REQUIRE_TOOL("soxi");
    const auto samples = tone16(0.25, 0.5);
    const std::string bytes = pcm16WAVData(samples, 16000);
    const std::size_t n = samples.size();
    // 44 header bytes, then two per sample: 0.25 s is 4000 samples, so 8044 bytes.
    ASSERT_EQ(bytes.size(), 44 + 2 * n);
    // Reads a little-endian number from its highest byte down. The cast to unsigned char keeps
    // bytes of 0x80 and above from being sign-extended into the result.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
        return v;
    };
    // The RIFF size leaves out its own first 8 bytes: 8036 for a file of 8044. The data size at
    // offset 40 counts the samples alone, 8000.
    EXPECT_EQ(u32(4), 36 + 2 * n);
    EXPECT_EQ(u32(40), 2 * n);
    const fs::path file = folder / "reference.wav";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    // Prints the second frame because the first is 0 and would look right in either byte order.
    // The second is 1157, whose two bytes differ.
    const auto py = mediatest::runTool(
        {"python3", "-c",
         "import sys, wave\nw = wave.open(sys.argv[1], 'rb')\n"
         "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.getcomptype())\n"
         "f = w.readframes(3)\nprint(int.from_bytes(f[2:4], 'little', signed=True))",
         file.string()},
        true);
    ASSERT_EQ(py.exitCode, 0) << py.out;
    EXPECT_EQ(py.out, "1 2 16000 " + std::to_string(n) + " NONE\n" + std::to_string(samples[1]) + "\n");
    EXPECT_EQ(trimmed(mediatest::runTool({"soxi", "-r", file.string()}).out), "16000");
    EXPECT_EQ(trimmed(mediatest::runTool({"soxi", "-c", file.string()}).out), "1");
    EXPECT_EQ(trimmed(mediatest::runTool({"soxi", "-b", file.string()}).out), "16");
    EXPECT_EQ(trimmed(mediatest::runTool({"soxi", "-s", file.string()}).out), std::to_string(n));
    EXPECT_EQ(trimmed(mediatest::runTool({"soxi", "-e", file.string()}).out), "Signed Integer PCM");
    // An empty clip is a valid empty file.
    EXPECT_EQ(pcm16WAVData({}, 16000).size(), 44U);
    // At two bytes per sample this rate gives 2^32 bytes per second, one more than a 32-bit header
    // field can hold.
    EXPECT_THROW(pcm16WAVData({}, 1U << 31), std::length_error);
}

TEST(CloneReference, SpeechMeansThreeSecondsWithOneSampleAbove300) {
    // Three seconds of near silence with one sample set to `loudest`.
    const auto quietWith = [](std::size_t count, std::int16_t loudest) {
        // The background of 12 lies far below the limit, so the one changed sample alone decides
        // the loudness.
        std::vector<std::int16_t> samples(count, 12);
        samples[count / 2] = loudest;
        return samples;
    };
    // Both limits are tested from each side: 48,000 samples are enough and 47,999 are not, and the
    // loudest must exceed 300, not just reach it. Negative samples count by magnitude; -32768 is
    // its own case because its magnitude does not fit in 16 bits.
    const struct {
        const char* name;
        std::vector<std::int16_t> samples;
        bool speech;
    } cases[] = {
        {"nothing", {}, false},
        {"47,999 loud samples", tone16(47999.0 / 16000, 0.5), false},
        {"48,000 samples, the loudest 300", quietWith(48000, 300), false},
        {"48,000 samples, the loudest -300", quietWith(48000, -300), false},
        {"48,000 samples, one at 301", quietWith(48000, 301), true},
        {"48,000 samples, one at -32768", quietWith(48000, -32768), true},
        {"3 s of speech", tone16(3.0, 0.1), true},
    };
    for (const auto& c : cases) EXPECT_EQ(hasSpeechToClone(c.samples), c.speech) << c.name;
}

TEST_F(CloneReferenceTest, AWindowOfSpeechBecomesTheReferenceAndReplacesTheLastOne) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("soxi");
    const fs::path talk = source("talk.m4a", "sine=f=220:sample_rate=48000", 8);
    // The numbers are start and length, not start and end: 1.0 and 5.0 give five seconds of sound.
    const fs::path reference = makeCloneReference(talk, folder, 1.0, 5.0);
    EXPECT_EQ(reference, folder / "reference.wav");
    EXPECT_EQ(trimmed(mediatest::runTool({"soxi", "-r", reference.string()}).out), "16000");
    EXPECT_EQ(trimmed(mediatest::runTool({"soxi", "-c", reference.string()}).out), "1");
    const auto first = fs::file_size(reference);
    // Size back to samples: 160,044 bytes are 80,000 samples. The slack of 800 is 50 ms.
    EXPECT_NEAR(static_cast<double>(first - 44) / 2, 5.0 * 16000, 800);
    // Same path but a shorter window, so the new length shows that the old reference was replaced.
    EXPECT_EQ(makeCloneReference(talk, folder, 0.0, 4.0), reference);
    EXPECT_NEAR(static_cast<double>(fs::file_size(reference) - 44) / 2, 4.0 * 16000, 800);
    // Only the reference is left: the window files are gone, and no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(CloneReferenceTest, NoSpeechIsRefusedAndWritesNoReference) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path quiet = source("quiet.m4a", "anullsrc=r=48000:cl=mono", 6);
    const fs::path brief = source("brief.m4a", "sine=f=220:sample_rate=48000", 3.9);
    // The first file is long enough but silent. The second is loud, but from 1.0 only about 2.9 s
    // remain, some 46,400 samples and so under the 48,000 needed, although 6 s are asked for.
    const struct {
        fs::path file;
        double start;
        std::string name;
    } cases[] = {{quiet, 0, "quiet.m4a"}, {brief, 1.0, "brief.m4a"}};
    for (const auto& c : cases) {
        try {
            makeCloneReference(c.file, folder, c.start, 6.0);
            ADD_FAILURE() << c.name;
        } catch (const AIToolError& e) {
            EXPECT_EQ(std::string(e.what()), "That part of " + c.name +
                                                 " has no speech to clone. Pick one person talking clearly for at least 5 seconds.");
        }
        // Both cases share the folder, so this is checked after each one.
        EXPECT_FALSE(fs::exists(folder / "reference.wav"));
    }
}

}  // namespace
}  // namespace tavlen
