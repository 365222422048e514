// The audition's player: every frame of the sound reaches the output in order after the wait
// for data, its end and its failures are told once, and a stop interrupts a waiting open.
#include "platform/audio/AudioStreamPlayer.h"

#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaAsset.h"

#include "AudioTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using platform::audio::AudioOutput;
using platform::audio::AudioStreamPlayer;
using platform::media::AudioSampleReader;

// An output whose blocks the test asks for by hand.
class HandOutput final : public AudioOutput {
public:
    // The player receives the output itself, so the render callback is passed out through a slot
    // the test holds and can call.
    explicit HandOutput(Render* slot) : slot_(slot) {}
    void start(Render render) override { *slot_ = std::move(render); }
    void stop() override {}
    bool isRunning() const override { return true; }
    std::string name() const override { return "hand"; }

private:
    // Borrowed, so the test's Render must still exist when start is called.
    Render* slot_;
};

// Records what the player tells. The mutex lets a test poll has while the listener is called on
// another thread. The listener keeps a pointer to this object, so the tests declare it before the
// player and it is destroyed after it.
struct Events {
    std::mutex mutex;
    std::vector<AudioStreamPlayer::Event> seen;
    std::string reason;
    AudioStreamPlayer::Listener listener() {
        return [this](AudioStreamPlayer::Event e, const std::string& why) {
            std::lock_guard lock(mutex);
            seen.push_back(e);
            // An event without a reason leaves the last one in place.
            if (!why.empty()) reason = why;
        };
    }
    bool has(AudioStreamPlayer::Event e) {
        std::lock_guard lock(mutex);
        return std::find(seen.begin(), seen.end(), e) != seen.end();
    }
};

// Shared by the expected read and the player's own reader, so both convert the file to the same
// rate and channels and can be compared sample by sample.
AudioSampleReader::Options stereo48k() {
    AudioSampleReader::Options o;
    o.sampleRate = 48000;
    o.channels = 2;
    return o;
}

// The long limit matters only on failure: a condition that never comes true fails the test instead
// of hanging it.
bool waitFor(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(AudioStreamPlayer, HandsEveryFrameToTheOutputInOrderAndThenTellsItsEnd) {
    const auto file = audiotest::sound("player-sweep.wav", "sine=frequency=300:duration=0.7", 44100, 2);
    std::vector<float> expected;
    {
        AudioSampleReader reader(file, stereo48k());
        // Room for 4096 frames of two samples. The last read may be shorter, so only n·2 samples
        // are kept from each block.
        std::vector<float> block(4096 * 2);
        while (std::size_t n = reader.read(block.data(), 4096)) expected.insert(expected.end(), block.begin(), block.begin() + n * 2);
    }
    // A full 0.7 s would be 0.7 · 48000 · 2 = 67200 samples. The floor stops an empty or badly cut
    // reading from making the comparison below meaningless.
    ASSERT_GT(expected.size(), 30000u);

    AudioOutput::Render render;
    Events events;
    AudioStreamPlayer::Options options;
    options.makeOutput = [&render] { return std::make_unique<HandOutput>(&render); };
    AudioStreamPlayer player([&](const std::function<bool()>&) { return std::make_unique<AudioSampleReader>(file, stereo48k()); },
                             events.listener(), options);
    player.start();
    ASSERT_TRUE(render);
    // Nothing has been rendered yet, so the player must still be waiting for data.
    EXPECT_TRUE(player.isBuffering());

    // The blocks are asked for faster than real time, so the ring may run dry on the way: a
    // block then holds what was there and silence after it. What was played is kept.
    std::vector<float> heard;
    std::vector<float> left(512), right(512);
    while (!player.hasEnded()) {
        const double before = player.position();
        render(0, 0, 512, left.data(), right.data());
        // The position counts the sound that was played and not the blocks requested, so its
        // advance tells how much of this block is real. Rounding removes the error of going
        // through seconds: 512 frames are 0.010666… s and come back as 512.
        const auto played = static_cast<std::size_t>(std::llround((player.position() - before) * 48000));
        ASSERT_LE(played, 512u);
        for (std::size_t i = 0; i < 512; ++i) {
            if (i < played) {
                heard.push_back(left[i]);
                heard.push_back(right[i]);
            } else {
                ASSERT_EQ(left[i], 0.0f);  // silence while waiting for data
                ASSERT_EQ(right[i], 0.0f);
            }
        }
        // A short block means the data ran out; the pause gives the reading side time to refill.
        if (played < 512) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LE(heard.size(), expected.size()) << "more than the sound";
    }
    ASSERT_EQ(heard.size(), expected.size());
    // Compared as one boolean, so a mismatch does not print tens of thousands of samples.
    EXPECT_TRUE(heard == expected);
    EXPECT_DOUBLE_EQ(player.position(), static_cast<double>(expected.size() / 2) / 48000);
    // The event is waited for separately, since it may arrive later than hasEnded turns true.
    ASSERT_TRUE(waitFor([&] { return events.has(AudioStreamPlayer::Event::ended); }));
    player.stop();
    EXPECT_FALSE(events.has(AudioStreamPlayer::Event::failed));
}

TEST(AudioStreamPlayer, ASourceLongerThanTheBoundEndsAtTheBound) {
    const auto file = audiotest::sound("player-long.wav", "sine=frequency=300:duration=2", 48000, 2);
    AudioOutput::Render render;
    Events events;
    AudioStreamPlayer::Options options;
    options.makeOutput = [&render] { return std::make_unique<HandOutput>(&render); };
    // 0.3 s is 14400 frames, or 28 blocks of 512 and 64 frames more, so the bound falls inside a
    // block and the position must still stop exactly on it.
    options.maxSeconds = 0.3;
    AudioStreamPlayer player([&](const std::function<bool()>&) { return std::make_unique<AudioSampleReader>(file, stereo48k()); },
                             events.listener(), options);
    player.start();
    std::vector<float> left(512), right(512);
    // The cycle limit makes a player that never ends fail the assertion below instead of looping
    // forever.
    for (int cycles = 0; !player.hasEnded() && cycles < 100000; ++cycles) {
        render(0, 0, 512, left.data(), right.data());
        if (player.isBuffering()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(player.hasEnded());
    EXPECT_DOUBLE_EQ(player.position(), 0.3);
    ASSERT_TRUE(waitFor([&] { return events.has(AudioStreamPlayer::Event::ended); }));
}

TEST(AudioStreamPlayer, AnOpenThatFailsIsToldWithItsReason) {
    Events events;
    AudioStreamPlayer::Options options;
    options.makeOutput = [] { return AudioOutput::silent(); };
    // The return type has to be spelled out: a body that only throws would be deduced as void.
    AudioStreamPlayer player([](const std::function<bool()>&) -> std::unique_ptr<AudioSampleReader> {
        throw platform::media::MediaReadError("Cannot open the sound: nothing there");
    }, events.listener(), options);
    player.start();
    ASSERT_TRUE(waitFor([&] { return events.has(AudioStreamPlayer::Event::failed); }));
    player.stop();
    // Read without the mutex, so it has to come after the failure was seen and the player stopped.
    EXPECT_EQ(events.reason, "Cannot open the sound: nothing there");
    EXPECT_FALSE(events.has(AudioStreamPlayer::Event::ended));
}

TEST(AudioStreamPlayer, StoppingEndsAWaitingOpenAndTellsNothing) {
    Events events;
    AudioStreamPlayer::Options options;
    options.makeOutput = [] { return AudioOutput::silent(); };
    // Set from inside the open and polled by the test. Without it, stop could come before the open
    // had begun, and the interruption would go untested.
    std::atomic<bool> waiting{false};
    AudioStreamPlayer player([&](const std::function<bool()>& stopping) -> std::unique_ptr<AudioSampleReader> {
        waiting = true;
        while (!stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The open gives up by throwing, as a real failure does, yet after a stop this must not be
        // told as failed.
        throw platform::media::MediaReadError("stopped");
    }, events.listener(), options);
    player.start();
    ASSERT_TRUE(waitFor([&] { return waiting.load(); }));
    player.stop();
    std::lock_guard lock(events.mutex);
    // Neither failed nor ended may have been told by the time stop returns.
    EXPECT_TRUE(events.seen.empty());
}

}  // namespace
