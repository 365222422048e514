// The recording options: their starting values, the remembered folder and its fallbacks, and
// the session records' defaults and weak observer.
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "platform/capture/PulseAudioCapture.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Pins the recording options and the session records that carry them. The options half covers
// starting values, raw names of the source kinds, the folder offered for a new recording and the
// names shown for microphones. Folder rows compare against this function, which gives the fallback
// for a stored value that cannot be used. The session half checks the defaults, the countdown, and
// that the observer is held weakly.
std::string downloadsOrHome() { return ScreenRecordingOptions::defaultDirectory(); }

TEST(ScreenRecordingOptions, StartsFromTheSetupViewsChoices) {
    const ScreenRecordingOptions options;
    EXPECT_EQ(options.sourceKind, ScreenRecordingOptions::SourceKind::display);
    EXPECT_EQ(options.regionRatio, RegionAspectRatio::free);
    EXPECT_FALSE(options.preset.has_value());
    EXPECT_TRUE(options.capturesSystemAudio);
    EXPECT_EQ(options.microphone, MicrophoneConfiguration::disabled());
    EXPECT_EQ(options.cursor, CursorConfiguration::defaultConfiguration());
    EXPECT_FALSE(options.outputURL.has_value());
}

TEST(ScreenRecordingOptions, SourceKindsRoundTripTheirRawValues) {
    for (auto kind : ScreenRecordingOptions::allSourceKinds)
        EXPECT_EQ(ScreenRecordingOptions::sourceKindFromRaw(ScreenRecordingOptions::rawValue(kind)), kind);
    // Raw values match exactly: a capital letter or an empty text gives no kind, not a default
    // one.
    EXPECT_FALSE(ScreenRecordingOptions::sourceKindFromRaw("Display").has_value());
    EXPECT_FALSE(ScreenRecordingOptions::sourceKindFromRaw("").has_value());
}

TEST(ScreenRecordingOptions, DefaultDirectoryIsDownloadsWhenItExistsElseHome) {
    // The expected folder is worked out from the same Qt location at run time, so the test holds
    // on machines with and without a Downloads folder.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const std::string answer = ScreenRecordingOptions::defaultDirectory();
    std::error_code ec;
    // The error_code overload reports a failed lookup as false and does not throw.
    if (!downloads.isEmpty() && fs::is_directory(downloads.toStdString(), ec))
        EXPECT_EQ(answer, downloads.toStdString());
    else
        EXPECT_TRUE(fs::is_directory(answer, ec)) << answer;
}

class LastDirectory : public ::testing::Test {
protected:
    // Declared before settings, whose initializer asks it for a path. Destruction runs the other
    // way round, so QSettings writes out its pending changes while the folder still exists. The
    // INI file in here also keeps the test away from the user's own settings.
    QTemporaryDir dir;
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    // Creates the folder under the temporary one and answers its absolute path. Asking twice for
    // the same name is fine, since create_directories accepts a folder that exists.
    std::string folder(const char* name) {
        const fs::path p = fs::path(dir.path().toStdString()) / name;
        fs::create_directories(p);
        return p.string();
    }
};

TEST_F(LastDirectory, RowsOfStoredValues) {
    const std::string recordings = folder("Recordings");
    const std::string aFile = dir.filePath("notAFolder.mov").toStdString();
    // The unnamed stream closes at the end of this statement, so the file is on disk before any
    // row is read.
    std::ofstream(aFile) << "x";
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        std::string expected;
    };
    // A stored value counts when it is the absolute path of an existing folder, and the other rows
    // end in the fallback. "Recordings" does exist under the temporary folder, but as a relative
    // path it is still refused. The 5001-character path is longer than Linux accepts, so the
    // system answers with an error, which has to lead to the fallback and not to an exception.
    const std::vector<Row> rows{
        {"nothing stored", std::nullopt, downloadsOrHome()},
        {"an existing folder", recordings, recordings},
        {"a trailing slash", recordings + "/", recordings + "/"},
        {"a folder that is gone", recordings + "/Gone", downloadsOrHome()},
        {"a file, not a folder", aFile, downloadsOrHome()},
        {"a relative path", "Recordings", downloadsOrHome()},
        {"an empty text", "", downloadsOrHome()},
        {"a path past any bound", "/" + std::string(5000, 'a'), downloadsOrHome()},
    };
    for (const Row& row : rows) {
        // Without this a row with nothing stored would read the value of the row before it.
        settings.remove(ScreenRecordingOptions::lastDirectoryKey);
        if (row.stored) settings.setValue(ScreenRecordingOptions::lastDirectoryKey, QString::fromStdString(*row.stored));
        const std::string answer = ScreenRecordingOptions::lastDirectory(settings);
        // Both sides are normalised, so the comparison is about the folder and not about how its
        // path is spelled.
        EXPECT_EQ(fs::path(answer).lexically_normal(), fs::path(row.expected).lexically_normal()) << row.name;
    }
}

TEST_F(LastDirectory, AStaleValueStaysStoredUntilOverwritten) {
    settings.setValue(ScreenRecordingOptions::lastDirectoryKey, "/nowhere/at/all");
    EXPECT_EQ(ScreenRecordingOptions::lastDirectory(settings), downloadsOrHome());
    // Reading falls back but does not write: the stale path is still stored, and would be used
    // again if the folder came back. rememberDirectory() is what replaces it.
    EXPECT_EQ(settings.value(ScreenRecordingOptions::lastDirectoryKey).toString(), "/nowhere/at/all");
    const std::string recordings = folder("Takes");
    ScreenRecordingOptions::rememberDirectory(settings, recordings);
    EXPECT_EQ(ScreenRecordingOptions::lastDirectory(settings), recordings);
}

TEST(ScreenRecordingOptions, MicrophoneAccessNeedsNoPermissionHere) {
    EXPECT_TRUE(ScreenRecordingOptions::requestMicrophoneAccess());
}

TEST(ScreenRecordingOptions, MicrophoneListNeverFailsWithoutASoundServer) {
    // With no server (as under CI) the list is empty; with one, every entry has an id and a name.
    for (const auto& device : ScreenRecordingOptions::microphoneDevices()) {
        EXPECT_FALSE(device.id.empty());
        EXPECT_FALSE(device.name.empty());
    }
}

// Keeps what it is told, outcomes in order. The session test below needs it mainly as a live
// object whose last owner can let go.
struct CountingObserver : ScreenRecordingObserver {
    int starts = 0;
    std::vector<ScreenRecordingOutcome> outcomes;
    void recorderDidStart(const platform::Uuid&, double) override { ++starts; }
    void recorderDidChange(const ScreenRecordingOutcome& outcome) override { outcomes.push_back(outcome); }
};

// Two sources that read alike can be told apart and picked: by their rates when those differ,
// else by their source names. Names that differ already stay as they are.
TEST(ScreenRecordingOptions, MicrophonesThatReadAlikeGetNamesOfTheirOwn) {
    using Source = platform::capture::AudioSourceInfo;
    using Device = ScreenRecordingMicrophoneDevice;
    struct Case {
        const char* what;
        std::vector<Source> sources;
        std::vector<Device> expected;
    };
    const std::string sine = "Sine source at 440 Hz";
    // Names are settled per group of equal descriptions. If all rates in the group are known and
    // different, the rate in kHz is added without trailing zeros: 44100 gives 44.1, 48000 gives
    // 48, 11025 gives 11.025. If one rate is 0 or two are equal, the whole group takes source
    // names, which is why "c" becomes "Mic (c)" although its 8000 is unique. A source without a
    // description goes by its source name.
    const std::vector<Case> cases = {
        {"two rates",
         {{"sine_a", sine, 44100, 1}, {"usb", "USB Mic", 48000, 1}, {"sine_b", sine, 48000, 2}},
         {{"sine_a", sine + " (44.1 kHz)"}, {"usb", "USB Mic"}, {"sine_b", sine + " (48 kHz)"}}},
        {"one rate", {{"left", "Yeti", 48000, 2}, {"right", "Yeti", 48000, 2}}, {{"left", "Yeti (left)"}, {"right", "Yeti (right)"}}},
        {"an unknown rate", {{"a", "Mic", 0, 0}, {"b", "Mic", 16000, 1}}, {{"a", "Mic (a)"}, {"b", "Mic (b)"}}},
        {"three, two rates alike",
         {{"a", "Mic", 22050, 1}, {"b", "Mic", 22050, 1}, {"c", "Mic", 8000, 1}},
         {{"a", "Mic (a)"}, {"b", "Mic (b)"}, {"c", "Mic (c)"}}},
        {"rates with fractions", {{"a", "Mic", 22050, 1}, {"b", "Mic", 11025, 1}}, {{"a", "Mic (22.05 kHz)"}, {"b", "Mic (11.025 kHz)"}}},
        {"no description", {{"only", "", 48000, 1}}, {{"only", "only"}}},
        {"none", {}, {}},
    };
    // The vectors compare element by element, so the devices also have to come back in the order
    // of the sources.
    for (const auto& c : cases) EXPECT_EQ(ScreenRecordingOptions::microphoneDevices(c.sources), c.expected) << c.what;
}

TEST(ScreenRecordingSession, TheDefaultSessionIsTheUsersAndLandsAtOnce) {
    const ScreenRecordingSession session = ScreenRecordingSession::standard();
    EXPECT_EQ(session.driver, ScreenRecordingSession::Driver::user);
    EXPECT_EQ(session.countdownSeconds, 3);
    EXPECT_TRUE(session.addsToTimeline);
    EXPECT_TRUE(session.replacesExistingOutput);
    EXPECT_EQ(session.panelPlacement, ScreenRecordingPanelPlacement::topCenter);
    EXPECT_TRUE(session.landing.reveals);
    // A weak_ptr that was never set counts as expired, so this says that the default session has
    // no observer.
    EXPECT_TRUE(session.observer.expired());
    int runs = 0;
    // The standard landing runs the insertion before commit returns, and runs it once. A landing
    // that put it off would leave runs at 0 here.
    session.landing.commit([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(ScreenRecordingSession, CountdownBelowZeroCountsAsZero) {
    ScreenRecordingSession session;
    for (auto [given, effective] : std::vector<std::pair<int, int>>{{-5, 0}, {0, 0}, {1, 1}, {10, 10}}) {
        // The raw number is stored as given; the clamp is in effectiveCountdownSeconds(), so -5 is
        // answered as 0 while 10 stays 10.
        session.countdownSeconds = given;
        EXPECT_EQ(session.effectiveCountdownSeconds(), effective) << given;
    }
}

TEST(ScreenRecordingSession, ACopyDoesNotKeepItsObserverAlive) {
    ScreenRecordingSession session;
    session.driver = ScreenRecordingSession::Driver::ai;
    session.replacesExistingOutput = false;
    auto observer = std::make_shared<CountingObserver>();
    session.observer = observer;
    // Copying the session copies the weak_ptr and adds no owner. The local shared_ptr stays the
    // only one, so the reset below destroys the observer.
    const ScreenRecordingSession copy = session;
    EXPECT_FALSE(copy.observer.expired());
    observer.reset();
    // Read after the release: no observer, nothing told, nothing fails.
    EXPECT_TRUE(copy.observer.expired());
    if (auto o = copy.observer.lock()) o->recorderDidChange(ScreenRecordingOutcome::nothingRecorded());
    EXPECT_FALSE(copy.replacesExistingOutput);
}

TEST(ScreenRecordingOutcome, CasesCompareByPayload) {
    ScreenRecordingResult result;
    result.mainURL = "/tmp/Demo.mov";
    // One id is used on both sides, because a second random one would make the two added outcomes
    // differ.
    const platform::Uuid clip = platform::Uuid::random();
    EXPECT_EQ(ScreenRecordingOutcome::added(result, {clip}), ScreenRecordingOutcome::added(result, {clip}));
    // Same result, different kind: the kind takes part in the comparison as well as the payload.
    EXPECT_NE(ScreenRecordingOutcome::added(result, {clip}), ScreenRecordingOutcome::savedOnly(result));
    EXPECT_NE(ScreenRecordingOutcome::failed("a"), ScreenRecordingOutcome::failed("b"));
    EXPECT_EQ(ScreenRecordingOutcome::nothingRecorded(), ScreenRecordingOutcome::nothingRecorded());
}

}  // namespace
}  // namespace tavlen
