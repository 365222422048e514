/*
 * Exercises the optimized media cache settings from the stored capacity up to the settings window.
 * The model queues its measuring, evicting and clearing on the proxy queue, so the tests change
 * something, wait for the result to come back, and then look at the model, the widgets and the
 * chunk files. Where the state in between matters, HeldProxyQueue keeps the queued work from
 * running. The store root, the user settings and the language are shared by the whole process, so
 * the fixture sets up the first two around its tests, and tests that change the language set it
 * back.
 */
#include "Tavlen/app/settings/OptimizedMediaSettingsSection.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/media/optimized/DecodeSpeed.h"
#include "core/media/FileURL.h"
#include "Tavlen/editor/workspace/OptimizedMediaCacheSettings.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/app/HeldProxyQueue.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "Tavlen/tests/media/PrivateMediaCache.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

namespace Store = OptimizedMediaStore;

// Must open the same store as the code under test, since the tests plant values here for the model
// to read and read back what it wrote.
QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik"); }

// Everything queued on the proxy queue so far has run and handed its result back.
void drainProxy() {
    bool done = false;
    // The empty job is a marker: once its completion arrives, the work queued before it is
    // through. A timeout fails the test, but ASSERT_TRUE returns only from this helper.
    runThen(MediaRead::proxy(), [] {}, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

class CacheSettings : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        // Drained before the root changes, so that work left by an earlier test cannot run against
        // this test's folder.
        drainProxy();
        Store::setRootOverride(folder_.path() / "cache" / "Tavlen" / "OptimizedMedia");
        // Without the key a test starts from the default capacity, whatever was stored before.
        userSettings().remove(Store::capacitySettingKey);
    }
    void TearDown() override {
        // Queued work has to end while the root still points into folder_, which is deleted after
        // this method, when the fixture is destroyed.
        drainProxy();
        Store::setRootOverride(mediatest::privateOptimizedMediaRoot());
        userSettings().remove(Store::capacitySettingKey);
    }

    // A source with chunks of the given recorded sizes, chunk 0 used longest ago.
    Store::SourceIdentity cached(const std::string& name, std::vector<std::int64_t> sizes, int hoursAgo) {
        const fs::path file = folder_.path() / name;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before its identity is taken.
        std::ofstream(file) << name;
        Store::SourceIdentity identity = *Store::identity(file);
        Store::Index index{Store::currentParametersVersion, identity, {}};
        fs::create_directories(Store::folder(identity));
        const auto now = Store::Clock::now();
        for (std::size_t n = 0; n < sizes.size(); ++n) {
            const std::string chunk = Store::chunkFileName(static_cast<std::int64_t>(n));
            // The file holds five bytes whatever sizes[n] says. Sizes in the tests come from the
            // index, which lets them speak of gigabytes without writing any.
            std::ofstream(Store::folder(identity) / chunk) << "chunk";
            // Each chunk counts as used one minute after the one before it: with hoursAgo 48,
            // chunk 0 was used 48 h ago and chunk 1 47 h 59 min ago. This gives eviction a
            // definite order within one source.
            index.chunks[static_cast<std::int64_t>(n)] = {
                chunk, sizes[n], now - std::chrono::hours(hoursAgo) + std::chrono::minutes(n)};
        }
        Store::save(index);
        return identity;
    }

    TempFolder folder_;
};

// How many times each property told its observers.
struct Notices {
    // The lambdas keep `this`, so the counters must stay where they are while the settings can
    // still signal. Counting starts here, and anything told before is not included.
    explicit Notices(OptimizedMediaCacheSettings& s) {
        QObject::connect(&s, &OptimizedMediaCacheSettings::usedBytesChanged, [this] { ++used; });
        QObject::connect(&s, &OptimizedMediaCacheSettings::capacityBytesChanged, [this] { ++capacity; });
        QObject::connect(&s, &OptimizedMediaCacheSettings::messageChanged, [this] { ++message; });
        QObject::connect(&s, &OptimizedMediaCacheSettings::isClearingChanged, [this] { ++clearing; });
    }
    int used = 0, capacity = 0, message = 0, clearing = 0;
};

}  // namespace

// Text that is not a plain integer falls back to the default of 10 GB, even "5e+09", which could
// be read as a number. An integer below the floor is raised to 250 MB, so "-7" gives the floor and
// not the default.
TEST_F(CacheSettings, TheStoredCapacityIsReadAsAnExactIntegerWithAFloor) {
    struct Case {
        std::optional<QString> stored;
        std::int64_t expected;
    };
    const Case cases[] = {
        {std::nullopt, 10'000'000'000}, {QString("a lot"), 10'000'000'000}, {QString("5e+09"), 10'000'000'000},
        {QString("2.5"), 10'000'000'000}, {QString("3000000000"), 3'000'000'000}, {QString("1000"), 250'000'000},
        {QString("-7"), 250'000'000},
    };
    for (const Case& c : cases) {
        // The key is removed for the empty case, so that it does not see a value left by another
        // one.
        if (c.stored) userSettings().setValue(Store::capacitySettingKey, *c.stored);
        else userSettings().remove(Store::capacitySettingKey);
        // Made anew for each case, after the value is written, so that it starts from that text.
        OptimizedMediaCacheSettings settings;
        EXPECT_EQ(settings.capacityBytes(), c.expected) << (c.stored ? c.stored->toStdString() : "nothing");
        // An empty optional means not measured yet, which is different from a measured size of 0.
        EXPECT_EQ(settings.usedBytes(), std::nullopt) << "nothing is measured before it is asked for";
        EXPECT_FALSE(settings.isClearing());
        EXPECT_EQ(settings.message(), std::nullopt);
    }
}

TEST_F(CacheSettings, SettingTheCapacityStoresItAndEvictsTheLeastRecentlyUsed) {
    // With the next source this makes 300 MB in three chunks, 50 MB over the lowest capacity, so
    // dropping a single chunk is enough.
    const auto old = cached("old.mov", {100'000'000, 100'000'000}, 48);
    const auto recent = cached("recent.mov", {100'000'000}, 1);
    OptimizedMediaCacheSettings settings;
    Notices notices(settings);

    // Raised to the floor of 250 MB before it is stored. Evicting the chunk used 48 h ago takes
    // 300 MB down to 200 MB, which fits.
    settings.setCapacity(1'000);
    EXPECT_EQ(userSettings().value(Store::capacitySettingKey).toString(), "250000000");
    EXPECT_EQ(settings.capacityBytes(), 250'000'000);
    // The new capacity is told during the call itself, while the eviction and the measurement have
    // to be waited for.
    EXPECT_EQ(notices.capacity, 1);
    ASSERT_TRUE(waitUntil([&] { return settings.usedBytes().has_value(); }));
    EXPECT_EQ(settings.usedBytes(), 200'000'000);
    EXPECT_FALSE(fs::exists(Store::folder(old) / Store::chunkFileName(0))) << "the oldest chunk goes first";
    EXPECT_TRUE(fs::exists(Store::folder(old) / Store::chunkFileName(1)));
    EXPECT_TRUE(fs::exists(Store::folder(recent) / Store::chunkFileName(0)));

    // The same capacity again still writes, tells, evicts and measures.
    cached("more.mov", {100'000'000}, 2);
    // The new source brings the total back to 300 MB. Chunk 1 of old.mov, used almost 48 h ago, is
    // now the oldest, ahead of the ones used 2 h and 1 h ago.
    settings.setCapacity(250'000'000);
    EXPECT_EQ(notices.capacity, 2);
    ASSERT_TRUE(waitUntil([&] { return settings.usedBytes() == 200'000'000; }));
    // usedBytes was 200 MB before this call too, so the wait above can end at once. Only the
    // drained queue shows that the second eviction has run.
    drainProxy();
    EXPECT_FALSE(fs::exists(Store::folder(old) / Store::chunkFileName(1)));
}

TEST_F(CacheSettings, AClearEmptiesTheCacheOnceAndLeavesItsMessage) {
    cached("a.mov", {5'000'000}, 1);
    OptimizedMediaCacheSettings settings;
    Notices notices(settings);
    HeldProxyQueue held;  // keeps the clear from running while the second call comes
    settings.clear();
    EXPECT_TRUE(settings.isClearing());
    settings.clear();
    EXPECT_EQ(notices.clearing, 1) << "a clear while one runs changes nothing";
    held.release();
    // Nothing was measured before, so the first value to arrive is the one that ends the clear.
    ASSERT_TRUE(waitUntil([&] { return settings.usedBytes().has_value(); }));
    EXPECT_EQ(settings.usedBytes(), 0);
    EXPECT_FALSE(settings.isClearing());
    // One notice when the clear began and one when it ended, with none from the ignored second
    // call.
    EXPECT_EQ(notices.clearing, 2);
    EXPECT_EQ(notices.message, 1);
    EXPECT_EQ(settings.message(), "Cleared. The preview uses the original files and prepares optimized media again "
                                  "in the background.");
    // The clear removes the root folder itself, not just the chunks in it.
    EXPECT_FALSE(fs::exists(Store::root()));
}

TEST_F(CacheSettings, AMeasurementOfTheSameSizeTellsNobody) {
    cached("a.mov", {7'000}, 1);
    OptimizedMediaCacheSettings settings;
    Notices notices(settings);
    bool measured = false;
    // The first measurement goes from no value to 7,000 and is told. The second finds 7,000 again
    // and is not, so the test waits on the callback, which runs both times.
    settings.measureUsedBytes([&] { measured = true; });
    ASSERT_TRUE(waitUntil([&] { return measured; }));
    EXPECT_EQ(settings.usedBytes(), 7'000);
    // Reset, or the second wait would be satisfied by the first measurement.
    measured = false;
    settings.measureUsedBytes([&] { measured = true; });
    ASSERT_TRUE(waitUntil([&] { return measured; }));
    EXPECT_EQ(notices.used, 1);
}

TEST(CacheSizeText, ByteCountsInDecimalUnits) {
    isolateSettings();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        std::int64_t bytes;
        const char* english;
        const char* german;
    };
    // KB are shown whole, MB with up to one decimal and GB with up to two, without trailing zeros.
    // The unit is chosen after rounding: 999,960,000 is 999.96 MB, which would round to 1000 MB
    // and so becomes 1 GB. The German locale changes only the decimal mark.
    const Case cases[] = {
        {0, "0 bytes", "0 bytes"},          {1, "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes"},    {1'000, "1 KB", "1 KB"},
        {512'400, "512 KB", "512 KB"},      {3'500'000, "3.5 MB", "3,5 MB"},
        {999'960'000, "1 GB", "1 GB"},      {2'000'000'000, "2 GB", "2 GB"},
        {1'234'567'890, "1.23 GB", "1,23 GB"}, {50'000'000'000, "50 GB", "50 GB"},
        {2'500'000'000'000, "2.5 TB", "2,5 TB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CacheSizeText::byteCount(c.bytes, english).toStdString(), c.english) << c.bytes;
        EXPECT_EQ(CacheSizeText::byteCount(c.bytes, german).toStdString(), c.german) << c.bytes;
    }
}

TEST_F(CacheSettings, TheSectionShowsTheSizeAndOffersClearAndTheLimits) {
    OptimizedMediaCacheSettings settings;
    OptimizedMediaSettingsSection section(settings);
    section.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        // Holds back the measurement that showing the section starts, so the state before any
        // result can be checked. The queue runs again when the block ends.
        HeldProxyQueue held;
        section.show();
        EXPECT_TRUE(section.isMeasuring());
        EXPECT_EQ(section.sizeText()->text(), QString(QChar(0x2026))) << "before the first measurement";
        // An unknown size still allows a clear; only a measured 0 disables the button.
        EXPECT_TRUE(section.clearButton()->isEnabled());
    }
    ASSERT_TRUE(waitUntil([&] { return settings.usedBytes().has_value(); })) << "measured as soon as shown";
    EXPECT_EQ(section.sizeText()->text(), "0 bytes");
    EXPECT_FALSE(section.clearButton()->isEnabled()) << "nothing to clear";
    // Hands the model a size directly, with no files behind it.
    settings.takeMeasurement(1'234'567'890);
    EXPECT_EQ(section.sizeText()->text(), "1.23 GB");
    EXPECT_TRUE(section.clearButton()->isEnabled());
    EXPECT_FALSE(section.messageText()->isVisible());

    auto entries = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < section.limitPicker()->count(); ++i)
            out.push_back(section.limitPicker()->itemText(i).toStdString());
        return out;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{"2 GB", "5 GB", "10 GB", "20 GB", "50 GB"}));
    EXPECT_EQ(section.limitPicker()->currentText(), "10 GB");

    // 3 GB is not one of the standard limits, so the picker adds it at its place in the order,
    // between 2 GB and 5 GB.
    settings.setCapacity(3'000'000'000);
    EXPECT_EQ(entries(), (std::vector<std::string>{"2 GB", "3 GB", "5 GB", "10 GB", "20 GB", "50 GB"}));
    EXPECT_EQ(section.limitPicker()->currentText(), "3 GB");
    // Choosing 5 GB as the user does.
    section.limitPicker()->activated(2);
    // Index 2 is 5 GB only while the extra 3 GB is listed. Emitting activated does not move the
    // picker's own selection, so the text checked below comes from the section following the
    // model.
    EXPECT_EQ(settings.capacityBytes(), 5'000'000'000);
    EXPECT_EQ(userSettings().value(Store::capacitySettingKey).toString(), "5000000000");
    // The extra 3 GB entry goes once it is no longer the capacity.
    EXPECT_EQ(entries().size(), 5u);
    EXPECT_EQ(section.limitPicker()->currentText(), "5 GB");

    cached("a.mov", {5'000'000}, 1);
    // The test asks for no measurement here: the section keeps measuring while it is shown.
    ASSERT_TRUE(waitUntil([&] { return settings.usedBytes() == 5'000'000; }));
    {
        HeldProxyQueue held;
        section.clearButton()->click();
        EXPECT_FALSE(section.clearButton()->isEnabled()) << "while the clear runs";
    }
    ASSERT_TRUE(waitUntil([&] { return settings.usedBytes() == 0; }));
    EXPECT_TRUE(section.messageText()->isVisible());
    EXPECT_EQ(section.messageText()->text().toStdString(),
              "Cleared. The preview uses the original files and prepares optimized media again in the background.");
    EXPECT_EQ(section.sizeText()->text(), "0 bytes");

    section.hide();
    EXPECT_FALSE(section.isMeasuring()) << "nothing is measured while not shown";
    // Measurements already queued must finish before b.mov exists, so that 9 MB can only be found
    // after the section is shown again.
    drainProxy();
    cached("b.mov", {9'000'000}, 1);
    section.show();
    ASSERT_TRUE(waitUntil([&] { return settings.usedBytes() == 9'000'000; })) << "shown again, it measures at once";
}

TEST_F(CacheSettings, TheSettingsWindowsCachePageIsTheSectionOfTheSharedModel) {
    AppLanguageStore::shared().setLanguage(AppLanguage::system);
    SettingsWindowView window;
    window.show();
    window.row(SettingsCategory::cache)->click();
    auto* detail = window.findChild<QStackedWidget*>();
    ASSERT_NE(detail, nullptr);
    auto* section = qobject_cast<OptimizedMediaSettingsSection*>(detail->currentWidget());
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isMeasuring());
    // The page works on the shared model, not on one made by the test, so that is where the size
    // arrives.
    ASSERT_TRUE(waitUntil([] { return OptimizedMediaCacheSettings::shared().usedBytes().has_value(); }));
    EXPECT_EQ(section->clearButton()->text(), "Clear");
    AppLanguageStore::shared().setLanguage(AppLanguage::spanish);
    // The open page changes its texts at once, without being chosen again.
    EXPECT_EQ(section->clearButton()->text(), "Vaciar");
    EXPECT_EQ(section->findChild<QLabel*>("cacheExplanation")->text().left(15), "Los vídeos con ");
    AppLanguageStore::shared().setLanguage(AppLanguage::system);
    window.row(SettingsCategory::general)->click();
    EXPECT_FALSE(section->isMeasuring()) << "another category stops the measurements";
}

TEST_F(CacheSettings, AClearStartsEveryOpenProjectsOptimizedMediaAfresh) {
    // A project that gave a damaged file up, and lists it in its media menu.
    std::ofstream(folder_.path() / "holiday.mp4") << "not a movie";
    VideoEditProject project;
    OptimizedMediaCoordinator& coordinator = project.optimizedMedia();
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(folder_.path() / "holiday.mp4");
    clip.sourceDuration = 20;
    // Filled in by hand, because the file is plain text and has no video facts to probe.
    MediaInfo info;
    info.duration = 20;
    info.frameRate = 30;
    info.videoCodec = "h264";
    info.keyframeInterval = 10;
    clip.info = info;
    TimelineState state;
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip});
    project.setState(state);
    userSettings().setValue(QString::fromStdString(DecodeSpeed::decodeFPSKey()), 100.0);
    coordinator.noteInUse(state, 0);
    // Waits for idle as well as for the given-up file, so that no running work disturbs the
    // generations read below.
    ASSERT_TRUE(waitUntil([&] { return !coordinator.unavailable().empty() && !coordinator.isWorking(); }));
    userSettings().remove(QString::fromStdString(DecodeSpeed::decodeFPSKey()));

    OptimizedMediaCacheSettings settings;
    const std::uint64_t generation = project.rebuildGeneration();
    const std::int64_t coordinatorGeneration = coordinator.generation();
    {
        HeldProxyQueue held;
        settings.clear();
        // The clear's own job is held, so this reset must have happened inside clear() itself.
        EXPECT_TRUE(coordinator.unavailable().empty()) << "reset before the folder goes";
        EXPECT_TRUE(coordinator.failed().empty());
    }
    ASSERT_TRUE(waitUntil([&] { return !settings.isClearing(); }));
    // One step for the reset inside clear() and one for the reset after the folder is gone.
    EXPECT_EQ(coordinator.generation(), coordinatorGeneration + 2) << "and again after";
    EXPECT_GT(project.rebuildGeneration(), generation) << "each project prepares its preview again";
}

// The Media Cache page as a person sees it, with a size, then cleared: grabbed to
// $TAVLEN_SHOTS (else /tmp/orvik-cache-settings-shots).
TEST_F(CacheSettings, ShotsOfTheMediaCachePage) {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    const fs::path shots = env.isEmpty() ? fs::temp_directory_path() / "orvik-cache-settings-shots"
                                         : fs::path(env.toStdString());
    fs::create_directories(shots);
    // 1.4 GB and 0.26 GB make the 1.66 GB waited for below, well under the default capacity of 10
    // GB.
    cached("trip.mov", {1'400'000'000, 260'000'000}, 2);
    AppLanguageStore::shared().setLanguage(AppLanguage::system);
    SettingsWindowView window;
    window.show();
    window.row(SettingsCategory::cache)->click();
    auto* section = qobject_cast<OptimizedMediaSettingsSection*>(window.findChild<QStackedWidget*>()->currentWidget());
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitUntil([&] { return section->sizeText()->text() == "1.66 GB"; })) << section->sizeText()->text().toStdString();
    EXPECT_TRUE(section->clearButton()->isEnabled());
    QCoreApplication::processEvents();  // the row's layout follows the new text
    EXPECT_GE(section->sizeText()->width(), section->sizeText()->sizeHint().width()) << "the size is not cut";
    window.grab().save(QString::fromStdString((shots / "media-cache-1-size.png").string()));
    section->clearButton()->click();
    // Waits for the message as well as the size, since the second picture has to show both.
    ASSERT_TRUE(waitUntil([&] { return section->sizeText()->text() == "0 bytes" && section->messageText()->isVisible(); }));
    EXPECT_FALSE(section->clearButton()->isEnabled());
    QCoreApplication::processEvents();
    window.grab().save(QString::fromStdString((shots / "media-cache-2-cleared.png").string()));
}
