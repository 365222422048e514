#include "Tavlen/media/waveform/WaveformStore.h"

#include "Tavlen/media/read/MediaRead.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <future>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Arguments sox reads back: written without the locale.
std::string number(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

class WaveformStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvik-waveform-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A sine made by sox; `seconds` long at 48 kHz.
    fs::path tone(const std::string& name, double seconds, int channels, double volume) {
        fs::path out = dir / name;
        auto r = mediatest::runTool({"sox", "-n", "-r", "48000", "-c", std::to_string(channels), "-b", "16",
                                     out.string(), "synth", number(seconds), "sine", "440", "vol", number(volume)});
        EXPECT_EQ(r.exitCode, 0);
        return out;
    }

    // All values of a stream until it ends.
    static std::vector<WaveformPeaks> drain(WaveformStream& s) {
        std::vector<WaveformPeaks> got;
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!s.isFinished() && Clock::now() < deadline) {
            if (auto v = s.waitNext(deadline)) got.push_back(std::move(*v));
        }
        EXPECT_TRUE(s.isFinished());
        return got;
    }

    fs::path dir;
};

// sox's own reading of the file: "Maximum amplitude" and "RMS amplitude".
std::pair<double, double> soxStat(const fs::path& file) {
    std::vector<std::string> argv = {"sh", "-c", "sox '" + file.string() + "' -n stat 2>&1"};
    std::istringstream in(mediatest::runTool(argv).out);
    double maximum = NAN, rms = NAN;
    for (std::string line; std::getline(in, line);) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        double v = NAN;
        std::from_chars(value.data(), value.data() + value.size(), v);
        if (key.rfind("Maximum amplitude", 0) == 0) maximum = v;
        if (key.rfind("RMS     amplitude", 0) == 0) rms = v;
    }
    return {maximum, rms};
}

}  // namespace

TEST_F(WaveformStoreTest, PeaksAndPowerAgreeWithSox) {
    ORVIK_REQUIRE_TOOL("sox");
    WaveformStore store;
    for (auto [channels, volume] : {std::pair{1, 0.5}, std::pair{2, 0.25}, std::pair{1, 1.0}}) {
        SCOPED_TRACE(std::to_string(channels) + " channels at " + number(volume));
        fs::path file = tone("tone" + std::to_string(channels) + "-" + number(volume) + ".wav", 2, channels, volume);
        auto values = drain(*store.peaks(file));
        ASSERT_FALSE(values.empty());
        const WaveformPeaks& p = values.back();
        EXPECT_TRUE(p.isComplete);
        EXPECT_EQ(p.channelCount, channels);
        EXPECT_EQ(p.sampleRate, 48000);
        EXPECT_NEAR(p.duration(), 2.0, 1e-9);
        auto [maximum, rms] = soxStat(file);
        auto peak = p.peak(std::nullopt, 0, p.endFrame(), 7);
        ASSERT_TRUE(peak);
        EXPECT_NEAR(peak->second * 32767, maximum * 32767, 1.5);
        EXPECT_NEAR(-peak->first * 32767, maximum * 32767, 2.5);
        EXPECT_NEAR(*p.meanPower(std::nullopt, 0, p.endFrame()), rms * rms, 1e-4);
    }
    // The figure: a 0.5 sine reads 16384 at scale 32767.
    auto p = drain(*store.peaks(dir / "tone1-0.5.wav")).back();
    EXPECT_EQ(std::lround(p.peak(0, 0, p.endFrame(), 0)->second * 32767), 16384);
}

TEST_F(WaveformStoreTest, OneReadServesEveryConsumerAndLongFilesComeInChunks) {
    ORVIK_REQUIRE_TOOL("sox");
    fs::path file = tone("long.wav", 60, 1, 0.5);
    WaveformStore store;
    auto a = store.peaks(file);
    auto b = store.peaks(dir / "." / "long.wav");  // the same file by another spelling
    EXPECT_EQ(store.entryCount(), 1u);
    auto va = drain(*a), vb = drain(*b);
    ASSERT_FALSE(va.empty());
    ASSERT_FALSE(vb.empty());
    const WaveformPeaks& last = va.back();
    EXPECT_TRUE(last.isComplete);
    ASSERT_EQ(last.chunks.size(), 3u);
    EXPECT_EQ(last.chunks[2]->frameCount, 782848);
    EXPECT_EQ(last.chunks, vb.back().chunks);  // shared, not copied
    for (std::size_t i = 0; i + 1 < va.size(); ++i) {
        EXPECT_FALSE(va[i].isComplete);
        EXPECT_GE(va[i].chunks.size(), 1u);
    }
    // A complete entry is served at once, exactly once, without a read.
    auto c = store.peaks(file);
    EXPECT_EQ(store.readsInFlight(), 0);
    auto vc = drain(*c);
    ASSERT_EQ(vc.size(), 1u);
    EXPECT_TRUE(vc[0].isComplete);
}

TEST_F(WaveformStoreTest, FailedFilesStayFailedUntilTheyChangeAndChangedFilesReadAgain) {
    ORVIK_REQUIRE_TOOL("sox");
    WaveformStore store;
    fs::path file = dir / "later.wav";
    // Not there yet: the stream ends with no value, nobody waits.
    EXPECT_TRUE(drain(*store.peaks(file)).empty());
    // Once the file exists, the next request reads it.
    tone("later.wav", 1, 1, 0.5);
    auto first = drain(*store.peaks(file));
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first.back().duration(), 1.0, 1e-9);
    // Rewritten longer (a recording that went on): read again, not served from memory.
    tone("later.wav", 3, 1, 0.5);
    auto second = drain(*store.peaks(file));
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(second.back().duration(), 3.0, 1e-9);
    // A file with no audio fails the same way, and while it stays as it is no read starts again.
    EXPECT_TRUE(drain(*store.peaks(mediatest::fixtures().h264Odd)).empty());
    auto unchanged = store.peaks(mediatest::fixtures().h264Odd);
    EXPECT_EQ(store.readsInFlight(), 0);
    EXPECT_TRUE(drain(*unchanged).empty());
}

TEST_F(WaveformStoreTest, CancelledConsumersLeaveTheReadRunning) {
    ORVIK_REQUIRE_TOOL("sox");
    fs::path file = tone("cancel.wav", 5, 2, 0.5);
    WaveformStore store;
    store.peaks(file)->cancel();  // dropped at once as well
    store.waitForReads();
    EXPECT_EQ(store.readsInFlight(), 0);
    auto values = drain(*store.peaks(file));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].isComplete);
}

TEST_F(WaveformStoreTest, BudgetEvictsOldestCompleteEntriesOnly) {
    ORVIK_REQUIRE_TOOL("sox");
    WaveformPeaks tenMinutes;
    tenMinutes.channelCount = 2;
    auto chunk = std::make_shared<WaveformChunk>();
    chunk->frameCount = 28'800'000;
    tenMinutes.chunks.push_back(chunk);
    EXPECT_EQ(WaveformStore::byteCost(tenMinutes), 4'800'000);

    // One second of mono at 48 kHz costs 4000 bytes: room for two.
    WaveformStore store(8000);
    fs::path a = tone("a.wav", 1, 1, 0.5), b = tone("b.wav", 1, 1, 0.5), c = tone("c.wav", 1, 1, 0.5);
    drain(*store.peaks(a));
    drain(*store.peaks(b));
    auto keep = store.peaks(a);  // a is now the most recent request
    drain(*keep);
    drain(*store.peaks(c));
    EXPECT_EQ(store.entryCount(), 2u);
    // b was evicted: asking again reads it again.
    auto again = store.peaks(b);
    EXPECT_EQ(store.readsInFlight(), 1);
    drain(*again);
}

// Once the projects that showed a file are closed, its entry goes; the kept files, and a file
// whose read is still queued with a consumer waiting, stay and end as usual.
TEST_F(WaveformStoreTest, FilesOtherThanTheKeptOnesAreForgottenAndReadAgainWhenAsked) {
    ORVIK_REQUIRE_TOOL("sox");
    WaveformStore store;
    const fs::path kept = standardizedPath(tone("kept.wav", 1, 1, 0.5));
    const fs::path closed = standardizedPath(tone("closed.wav", 1, 2, 0.5));
    const fs::path queued = standardizedPath(tone("queued.wav", 1, 1, 0.5));
    drain(*store.peaks(kept));
    drain(*store.peaks(closed));

    // Both overview workers held, so that a read waits in the queue until the hold ends.
    struct Hold {
        std::promise<void> release;
        Hold() {
            std::shared_future<void> released = release.get_future().share();
            auto holding = std::make_shared<std::atomic<int>>(0);
            for (int i = 0; i < 2; ++i) MediaRead::overview().add([released, holding] { ++*holding; released.wait(); });
            while (*holding < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ~Hold() { release.set_value(); }
    };
    auto hold = std::make_unique<Hold>();
    auto waiting = store.peaks(queued);
    ASSERT_EQ(store.readsInFlight(), 1);

    store.forgetFilesOtherThan({kept});
    EXPECT_EQ(store.entryCount(), 2u);
    hold.reset();
    const std::vector<WaveformPeaks> got = drain(*waiting);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.back().isComplete);

    struct Case {
        fs::path file;
        int readsStarted;
    };
    for (const Case& c : std::vector<Case>{{kept, 0}, {queued, 0}, {closed, 1}}) {
        hold = std::make_unique<Hold>();
        auto again = store.peaks(c.file);
        EXPECT_EQ(store.readsInFlight(), c.readsStarted) << c.file;
        hold.reset();
        const std::vector<WaveformPeaks> values = drain(*again);
        ASSERT_FALSE(values.empty()) << c.file;
        EXPECT_TRUE(values.back().isComplete) << c.file;
    }
}
