// The inspection's WAV wrapping of the raw mix and its short auditions, judged by sox.
#include "Tavlen/ai/inspect/AIInspectionFiles.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Every test works in a folder with a random name, so runs side by side cannot meet each other's
// files, and the tear-down removes whatever a test left there.
class AIInspectionFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("inspection-files-" + platform::Uuid::random().toString());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes interleaved stereo floats, two per frame and so 8 bytes, in a repeating ramp from
    // -0.5 to just under 0.5. The file name is the same on each call, so a second call overwrites
    // a mix that is still there.
    fs::path raw(std::size_t frames) {
        const fs::path file = folder / "mix.f32";
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            const float v = static_cast<float>((i % 97) / 97.0 - 0.5);
            out.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
        return file;
    }
    // The line break that sox prints is trimmed so that the answer can be compared as plain text.
    static std::string soxInfo(const fs::path& file, const std::string& option) {
        auto r = mediatest::runTool({"sox", "--i", option, file.string()});
        EXPECT_EQ(r.exitCode, 0) << file;
        while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == ' ')) r.out.pop_back();
        return r.out;
    }
    // Reads four bytes, lowest first, whatever the byte order of the machine. The top byte is
    // widened before its shift because a value of 128 or more would not fit a signed int. Bytes
    // past the end of a short file read as zero.
    static std::uint32_t le32(const fs::path& file, std::streamoff at) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(at);
        unsigned char b[4]{};
        in.read(reinterpret_cast<char*>(b), 4);
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    fs::path folder;
};

TEST_F(AIInspectionFilesTest, WavIsFloatStereo48kWithRiffSizeOfDataPlus36) {
    ORVIK_REQUIRE_TOOL("sox");
    // 17 frames more than a full second, so a copy that handled only whole seconds would come out
    // short.
    const fs::path mix = raw(48000 + 17);
    const fs::path wav = folder / "mix.wav";
    AIInspection::writeWAV(mix, wav, nullptr);
    EXPECT_FALSE(fs::exists(mix)) << "the raw mix outlived its copy";
    // 48017 frames of 8 bytes are 384136 bytes of data. The file adds a 44-byte header, giving
    // 384180. The RIFF size at offset 4 leaves out its own first 8 bytes, giving 384172, and the
    // data size stands at offset 40.
    const auto data = (48000 + 17) * 8u;
    EXPECT_EQ(fs::file_size(wav), 44 + data);
    EXPECT_EQ(le32(wav, 4), data + 36);
    EXPECT_EQ(le32(wav, 40), data);
    EXPECT_EQ(soxInfo(wav, "-r"), "48000");
    EXPECT_EQ(soxInfo(wav, "-c"), "2");
    EXPECT_EQ(soxInfo(wav, "-e"), "Floating Point PCM");
    EXPECT_EQ(soxInfo(wav, "-b"), "32");
    EXPECT_EQ(soxInfo(wav, "-s"), std::to_string(48017));

    // Never over an existing file.
    const fs::path again = raw(10);
    // The call fails and the WAV keeps its size, yet the raw mix is removed all the same: writeWAV
    // consumes its input on failure too.
    EXPECT_THROW(AIInspection::writeWAV(again, wav, nullptr), std::system_error);
    EXPECT_EQ(fs::file_size(wav), 44 + data);
    EXPECT_FALSE(fs::exists(again));
}

TEST_F(AIInspectionFilesTest, EmptyOversizedAndCancelledMixes) {
    const fs::path empty = folder / "empty.f32";
    std::ofstream(empty).close();
    // A mix without frames is no error: the result is the bare header, with a RIFF size of 36 and
    // no data.
    AIInspection::writeWAV(empty, folder / "empty.wav", nullptr);
    EXPECT_EQ(fs::file_size(folder / "empty.wav"), 44u);
    EXPECT_EQ(le32(folder / "empty.wav", 4), 36u);

    // A sparse raw file one byte over the limit is refused before anything is copied.
    const fs::path huge = folder / "huge.f32";
    std::ofstream(huge).close();
    // Extending the file with truncate gives it the size without writing the data, so the test
    // needs no 4 GB of disk space on file systems with sparse files.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(AIInspection::mostWAVBytes + 1)), 0);
    try {
        AIInspection::writeWAV(huge, folder / "huge.wav", nullptr);
        ADD_FAILURE() << "accepted";
    } catch (const AIToolError& e) {
        EXPECT_EQ(e.message(), "Inspection audio exceeds the WAV size limit; inspect a shorter project.");
    }
    EXPECT_FALSE(fs::exists(huge));
    EXPECT_FALSE(fs::exists(folder / "huge.wav"));
    const auto limit = AIInspection::wavHeader(AIInspection::mostWAVBytes, 48000, 2);
    // The AND of the four size bytes is 0xFF only if every one of them is, so a single check
    // covers the largest value the 32-bit field can hold.
    EXPECT_EQ(limit[4] & limit[5] & limit[6] & limit[7], 0xFF);  // data + 36 = 2^32 − 1

    auto cancel = std::make_shared<ExportCancellationToken>();
    // Cancelled before the call, so the outcome does not depend on timing.
    cancel->cancel();
    const fs::path mix = raw(100);
    EXPECT_THROW(AIInspection::writeWAV(mix, folder / "cancelled.wav", cancel), ExportCancelledError);
    EXPECT_FALSE(fs::exists(mix));
    // What was written stays (the header); the run removes the whole folder of a cancelled run.
    ASSERT_TRUE(fs::exists(folder / "cancelled.wav"));
    EXPECT_EQ(fs::file_size(folder / "cancelled.wav"), 44u);
    // An existing file is never replaced.
    const fs::path again = raw(100);
    EXPECT_THROW(AIInspection::writeWAV(again, folder / "cancelled.wav", nullptr), std::exception);
    EXPECT_EQ(fs::file_size(folder / "cancelled.wav"), 44u);
}

TEST_F(AIInspectionFilesTest, AuditionsHoldAtMostThreeSecondsOfTheSource) {
    ORVIK_REQUIRE_TOOL("sox");
    const fs::path source = mediatest::cachedMedia(
        "inspection-audition-9.5s.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=9.5",
                                         "-ac", "2", "-c:a", "pcm_s16le"});
    struct Case {
        double start, end;
        std::string frames;
    };
    int n = 0;
    // The source lasts 9.5 s at 48000 frames a second. From 2 to 10 is cut to 3 s, 144000 frames;
    // from 9 to 10 stops at the end of the source after 0.5 s, 24000 frames; from 0 to 0.5 is kept
    // as asked, also 24000.
    for (const Case& c : std::vector<Case>{{2, 10, "144000"}, {9, 10, "24000"}, {0, 0.5, "24000"}}) {
        const fs::path out = folder / ("audition-" + std::to_string(++n) + ".wav");
        AIInspection::writeAudition(source, out, c.start, c.end);
        EXPECT_EQ(soxInfo(out, "-s"), c.frames) << c.start;
        EXPECT_EQ(soxInfo(out, "-e"), "Floating Point PCM");
        EXPECT_EQ(soxInfo(out, "-c"), "2");
        EXPECT_EQ(soxInfo(out, "-r"), "48000");
        EXPECT_EQ(le32(out, 4), le32(out, 40) + 36);
    }
    // Ranges that hold no sound: one that starts after the source ends at 9.5 s, an empty one and
    // a reversed one. All are refused with the same message, and none may leave a file behind.
    for (auto [start, end] : std::vector<std::pair<double, double>>{{9.6, 12}, {3, 3}, {4, 2}}) {
        try {
            AIInspection::writeAudition(source, folder / "none.wav", start, end);
            ADD_FAILURE() << start;
        } catch (const AIToolError& e) {
            EXPECT_EQ(e.message(), "Could not allocate the short audition.");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "none.wav"));

    // The audition keeps the source's own rate and channels, however many there are.
    struct Layout {
        std::string name, rate, channels;
    };
    for (const Layout& l : std::vector<Layout>{{"mono", "44100", "1"}, {"5.1", "32000", "6"}}) {
        const fs::path other = mediatest::cachedMedia(
            "inspection-audition-" + l.name + ".wav",
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + l.rate + ":duration=2", "-ac", l.channels,
             "-c:a", "pcm_s16le"});
        const fs::path out = folder / ("layout-" + l.name + ".wav");
        // The range is exactly one second long, so the expected number of frames equals the sample
        // rate and l.rate serves for both checks.
        AIInspection::writeAudition(other, out, 0.5, 1.5);
        EXPECT_EQ(soxInfo(out, "-r"), l.rate) << l.name;
        EXPECT_EQ(soxInfo(out, "-c"), l.channels) << l.name;
        EXPECT_EQ(soxInfo(out, "-s"), l.rate) << l.name;
    }
}

}  // namespace
}  // namespace tavlen
