// The audition's states on cached files through a host that records its duck gains, and the
// duck as the real preview engine applies it.
#include "AudioLibraryAuditionTestSupport.h"

#include "Tavlen/editor/controller/PreviewAudioHost.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace auditiontest;
using tavlen::AudioLibraryAudition;
// Expected gains are stated through the class's own constant, so the tables below follow a change
// of the duck level. A gain of 1 in them means the host's full level.
constexpr float kDuck = AudioLibraryAudition::kDuckGain;

// The tones are made once for the suite and read by each test, while the cache object and the
// audition are new per test. Tests therefore share files on disk but no playing state.
class AudioLibraryAuditionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediatest::app();
        root_ = scratchFolder("states");
        // root_ is set before this return, because TearDownTestSuite removes root_'s parent even
        // when no tone was made. made_ then stays false, and SetUp asks for the tool before it
        // looks at made_.
        if (!orviktest::toolOnPath("ffmpeg")) return;
        auto cache = cacheOn(root_ / "AudioLibrary");
        // The tones are written straight to the paths the cache derives from the ids, so that
        // playing "long" finds its file with no download. The first tone that fails ends the chain
        // and leaves made_ false.
        made_ = makeTone(cache->fileURL("long"), 5.0) && makeTone(cache->fileURL("other"), 5.0) &&
                makeTone(cache->fileURL("short"), 0.4);
        // Recorded as their downloads would have left them.
        if (made_)
            for (const auto& [id, seconds] : {std::pair{"long", 5.0}, std::pair{"other", 5.0}, std::pair{"short", 0.4}})
                tavlen::AudioLibraryCache::remember(tavlen::AudioLibraryCacheItem::of(cached(id, seconds)), cache->fileURL(id));
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // scratchFolder put "states" inside a folder named after the process id; removing the
        // parent takes that whole folder along. The error_code overload keeps a failed removal
        // from throwing.
        fs::remove_all(root_.parent_path(), ec);
    }
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ASSERT_TRUE(made_);
        cache_ = cacheOn(root_ / "AudioLibrary");
        audition_ = std::make_unique<AudioLibraryAudition>(silentOptions(cache_.get()));
    }

    // The items lie in the cache; their addresses lead nowhere, so only the cache can play them.
    static tavlen::AudioLibraryItem cached(const std::string& id, double duration) {
        return item(id, "https://127.0.0.1:9/" + id + ".m4a", duration);
    }

    static inline fs::path root_;
    static inline bool made_ = false;
    std::unique_ptr<tavlen::AudioLibraryCache> cache_;
    // Declared after cache_ because the audition is given a raw pointer to the cache: members are
    // destroyed in reverse order, so the audition goes first.
    std::unique_ptr<AudioLibraryAudition> audition_;
};

// Steps are plain values so that a table row can hold a sequence of them. untilIdle is the one
// that turns the event loop; the others follow each other directly, so a row ending in a play
// expects the item to be still buffering.
enum class Step { toggleLong, toggleOther, playLong, playOther, playShort, stop, untilIdle };

struct StateCase {
    const char* name;
    bool engine;
    std::vector<Step> steps;
    std::optional<std::string> playing;
    bool buffering;
    // The full list of gains in the order they were set, not just the last one. Switching from
    // "long" to "other" on one host gives {kDuck, kDuck}: the level is not raised to 1 in between.
    std::vector<float> gains;
};

TEST_F(AudioLibraryAuditionTest, StepsLeadToTheirStateAndDuckTheHostOnlyWithAnEngine) {
    const std::vector<StateCase> cases = {
        {"toggling the playing item stops it", true, {Step::toggleLong, Step::toggleLong}, std::nullopt, false, {kDuck, 1}},
        {"toggling another item switches to it", true, {Step::toggleLong, Step::toggleOther}, "other", true, {kDuck, kDuck}},
        {"playing another while waiting", true, {Step::playLong, Step::playOther}, "other", true, {kDuck, kDuck}},
        {"playing the same item again", true, {Step::playLong, Step::playLong}, "long", true, {kDuck, kDuck}},
        {"stopping while waiting", true, {Step::playLong, Step::stop}, std::nullopt, false, {kDuck, 1}},
        {"the end of the item", true, {Step::playShort, Step::untilIdle}, std::nullopt, false, {kDuck, 1}},
        {"stopping when idle gives the level back", true, {Step::stop}, std::nullopt, false, {1}},
        {"no engine: play and stop", false, {Step::toggleLong, Step::toggleLong}, std::nullopt, false, {}},
        {"no engine: switching", false, {Step::playLong, Step::playOther}, "other", true, {}},
        {"no engine: the end of the item", false, {Step::playShort, Step::untilIdle}, std::nullopt, false, {}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioLibraryAudition audition(silentOptions(cache_.get()));
        // A new host per case starts with an empty gain list, so the comparison below sees this
        // case's calls alone.
        auto host = std::make_shared<RecordingHost>(c.engine);
        for (Step step : c.steps) {
            switch (step) {
                case Step::toggleLong: audition.toggle(cached("long", 5), host.get()); break;
                case Step::toggleOther: audition.toggle(cached("other", 5), host.get()); break;
                case Step::playLong: audition.play(cached("long", 5), host.get()); break;
                case Step::playOther: audition.play(cached("other", 5), host.get()); break;
                case Step::playShort: audition.play(cached("short", 0.4), host.get()); break;
                case Step::stop: audition.stop(host.get()); break;
                case Step::untilIdle:
                    // A failed ASSERT leaves the whole test, not just this case. The item lasts
                    // 0.4 s against pumpUntil's default ceiling of 60 s.
                    ASSERT_TRUE(pumpUntil([&] { return !audition.playingID(); }));
                    break;
            }
        }
        EXPECT_EQ(audition.playingID(), c.playing);
        EXPECT_EQ(audition.isBuffering(), c.buffering);
        // Zero holds for both kinds of ending: an item still waiting has not advanced, and one
        // that was stopped or ran out has its progress set back.
        EXPECT_EQ(audition.progress(), 0.0);
        EXPECT_EQ(host->gains, c.gains);
        EXPECT_TRUE(audition.failureReason().isEmpty());
    }
}

// Playing moves the id from none to "long" and buffering from false to true, one signal each.
// Stopping moves both back, which makes two each.
TEST_F(AudioLibraryAuditionTest, EachChangeIsSignalledOnce) {
    QSignalSpy playing(audition_.get(), &AudioLibraryAudition::playingIDChanged);
    QSignalSpy buffering(audition_.get(), &AudioLibraryAudition::isBufferingChanged);
    auto host = std::make_shared<RecordingHost>();
    audition_->play(cached("long", 5), host.get());
    EXPECT_EQ(playing.count(), 1);
    EXPECT_EQ(buffering.count(), 1);
    audition_->play(cached("long", 5), host.get());  // the same id, still waiting: nothing changes
    EXPECT_EQ(playing.count(), 1);
    EXPECT_EQ(buffering.count(), 1);
    audition_->stop(host.get());
    EXPECT_EQ(playing.count(), 2);
    EXPECT_EQ(buffering.count(), 2);
}

TEST_F(AudioLibraryAuditionTest, SwitchingToAnotherProjectsHostGivesTheFirstItsLevelBack) {
    auto first = std::make_shared<RecordingHost>();
    auto second = std::make_shared<RecordingHost>();
    audition_->play(cached("long", 5), first.get());
    audition_->play(cached("other", 5), second.get());
    EXPECT_EQ(first->gains, (std::vector<float>{kDuck, 1}));
    EXPECT_EQ(second->gains, (std::vector<float>{kDuck}));
    audition_->stop(second.get());
    EXPECT_EQ(second->gains, (std::vector<float>{kDuck, 1}));
    // Checked again after the stop: the first host got its 1 at the switch and must not be given
    // another when the second host's item stops.
    EXPECT_EQ(first->gains, (std::vector<float>{kDuck, 1}));
}

TEST_F(AudioLibraryAuditionTest, AHostThatIsGoneIsNotReachedWhenTheItemEnds) {
    auto host = std::make_shared<RecordingHost>();
    audition_->play(cached("short", 0.4), host.get());
    // This was the sole owner, so the host is destroyed here. No event has been processed since
    // play(), so the item's end comes after the host is gone.
    host.reset();  // the project closed while its item played
    ASSERT_TRUE(pumpUntil([&] { return !audition_->playingID(); }));
    EXPECT_FALSE(audition_->isBuffering());
}

TEST_F(AudioLibraryAuditionTest, NoHostPlaysAndStopsWithoutTouchingAnyLevel) {
    audition_->toggle(cached("short", 0.4), nullptr);
    EXPECT_EQ(audition_->playingID(), "short");
    ASSERT_TRUE(pumpUntil([&] { return !audition_->playingID(); }));
    // The item has already run out, so this also covers a stop with neither a playing item nor a
    // host.
    audition_->stop(nullptr);
    EXPECT_FALSE(audition_->playingID());
}

// The real preview engine: its master output is lowered by 12 dB while an item plays, stays so
// across a rebuild, comes back after, and a muted engine stays silent throughout.
TEST_F(AudioLibraryAuditionTest, ThePreviewEnginesMasterOutputIsDuckedWhilePlaying) {
    platform::audio::TimelineAudioEngine::Options options;
    options.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
    auto host = std::make_shared<tavlen::PreviewAudioHost>(nullptr, options);
    tavlen::TimelineState state;
    state.masterVolume = 0.8;

    audition_->play(cached("long", 5), host.get());  // before the first build: no engine, no change
    audition_->stop(host.get());
    host->install(state);
    ASSERT_TRUE(host->hasEngine());
    // The reference is used past the second install(), so the test relies on a rebuild keeping the
    // same engine object.
    platform::audio::TimelineAudioEngine& engine = *host->engine();
    EXPECT_FLOAT_EQ(engine.outputVolume(), 0.8f);

    audition_->play(cached("long", 5), host.get());
    EXPECT_FLOAT_EQ(engine.outputVolume(), 0.8f * kDuck);
    state.masterVolume = 0.5;
    host->install(state);
    // The duck is a factor on top of the state's master volume: 0.8 * kDuck becomes 0.5 * kDuck
    // when the volume changes, and the stop below leaves plain 0.5.
    EXPECT_FLOAT_EQ(engine.outputVolume(), 0.5f * kDuck);
    audition_->stop(host.get());
    EXPECT_FLOAT_EQ(engine.outputVolume(), 0.5f);

    engine.setMuted(true);
    audition_->play(cached("long", 5), host.get());
    EXPECT_EQ(engine.outputVolume(), 0.0f);
    audition_->stop(host.get());
    EXPECT_EQ(engine.outputVolume(), 0.0f);
    engine.setMuted(false);
    // The stop came while the engine was muted, yet the full 0.5 returns here: muting hides the
    // duck gain but does not hold back its change.
    EXPECT_FLOAT_EQ(engine.outputVolume(), 0.5f);
}

}  // namespace
