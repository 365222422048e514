// The queue's rules that need no encode: progress arithmetic, output names, the stored
// settings, burn-in requests and their work folder.
#include "EncodeQueueTestSupport.h"

#include "core/subtitles/SubtitleParser.h"

#include <QSettings>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

using namespace tavlen;
using namespace enctest;

namespace {

// Checks what the queue decides around an encode; no test here calls run(). Progress reports are
// applied straight to an item, and output names are tested against real files, because naming
// looks at the disk as well as at the other items. Stored settings go through an INI file in a
// scratch folder. Burn-in requests are prepared into work folders whose contents are read back,
// first undisturbed and then with a second thread making one step fail. The fixtures make their
// folder before each test and remove it afterwards.
TEST(EncodeQueueProgress, ReportsMapOntoProgressSpeedAndRemainingTime) {
    struct Case {
        const char* what;
        double duration;
        std::optional<double> outTime, speed;
        double progress;
        std::optional<double> eta;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 5 of 10 seconds and 2x, progress is 0.5 and (10 - 5) / 2 gives 2.5 seconds left. At 0.01x
    // the same sum would give 500 seconds, and no time is expected at all. A report of 12 seconds
    // out of 10 is held at 1 with 0 left, and a NaN time has to end as 0 in both fields instead of
    // spreading.
    const Case cases[] = {
        {"half way at 2x", 10, 5, 2, 0.5, 2.5},
        {"no duration keeps progress", 0, 5, 2, 0.25, std::nullopt},
        {"slow speed gives no time", 10, 5, 0.01, 0.5, std::nullopt},
        {"beyond the end", 10, 12, 1, 1, 0},
        {"no speed", 10, 5, std::nullopt, 0.5, std::nullopt},
        {"not a number", 10, nan, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EncodeItem it;
        // A start value that differs from the other expected results, so the case without a
        // duration can show that progress was left alone.
        it.progress = 0.25;
        FFmpegProgress report;
        report.outTimeSeconds = c.outTime;
        report.speed = c.speed;
        EncodeQueue::applyProgress(it, report, c.duration);
        EXPECT_DOUBLE_EQ(it.progress, c.progress);
        // The speed is taken over as reported, even when it is too slow to yield a remaining time.
        EXPECT_EQ(it.speed, c.speed);
        EXPECT_EQ(it.etaSeconds.has_value(), c.eta.has_value());
        if (c.eta && it.etaSeconds) {
            EXPECT_DOUBLE_EQ(*it.etaSeconds, *c.eta);
        }
    }
}

class EncodeQueueNames : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        folder_ = scratch("encode-names");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // Creates a real one-byte file, because a name counts as taken when it exists on disk.
    fs::path touch(const std::string& name) {
        std::ofstream(folder_ / name) << "x";
        return folder_ / name;
    }
    fs::path folder_;
};

TEST_F(EncodeQueueNames, OutputsAreNumberedPastFilesAndOtherItems) {
    auto q = makeQueue();
    touch("clip_compressed.mp4");
    EXPECT_EQ(q->outputURL(touch("clip.mov")), folder_ / "clip_compressed 2.mp4");
    // Both inputs would become a_compressed.mp4, and no such file exists yet: the second is
    // numbered against the first item's planned output.
    q->enqueue({touch("a.mov"), touch("a.mkv")});
    ASSERT_EQ(q->items().size(), 2u);
    EXPECT_EQ(q->items()[0].outputURL, folder_ / "a_compressed.mp4");
    EXPECT_EQ(q->items()[1].outputURL, folder_ / "a_compressed 2.mp4");
    // The burn-in queue names by its own suffix.
    auto burn = makeQueue("_sub");
    EXPECT_EQ(burn->outputURL(folder_ / "clip.mov"), folder_ / "clip_sub.mp4");
}

// An input's name is its output's, control characters and all: the file system takes them.
TEST_F(EncodeQueueNames, AnInputsControlCharactersStayInItsOutputsName) {
    auto q = makeQueue();
    // The hex escape ends at the bracket, which is not a hex digit, so the name holds one ESC byte
    // followed by "[0m".
    const fs::path input = touch("ring\abell\x1B[0m.mov");
    const fs::path output = q->outputURL(input);
    EXPECT_EQ(output, folder_ / "ring\abell\x1B[0m_compressed.mp4");
    // Writing the file proves that the name can be used, and it also takes the name, so the next
    // request has to be numbered.
    std::ofstream(output) << "x";
    EXPECT_TRUE(fs::is_regular_file(output));
    EXPECT_EQ(q->outputURL(input), folder_ / "ring\abell\x1B[0m_compressed 2.mp4");
}

TEST_F(EncodeQueueNames, RefreshingNamesMovesOnlyWaitingItemsWithoutOwnSettings) {
    auto q = makeQueue();
    q->enqueue({touch("a.mov"), touch("b.mov")});
    EncodeItem own;
    own.inputURL = touch("c.mov");
    own.outputURL = folder_ / "mine.mp4";
    own.ownSettings = VideoEncodeSettings{};
    q->append(own);
    // Takes b out of the waiting state, so the refresh below has to leave its name alone.
    q->cancel(q->items()[1].id);
    const fs::path other = scratch("encode-names-out");
    q->setOutputDirectory(other);
    q->refreshPendingOutputURLs();
    EXPECT_EQ(q->items()[0].outputURL, other / "a_compressed.mp4");
    EXPECT_EQ(q->items()[1].outputURL, folder_ / "b_compressed.mp4");
    EXPECT_EQ(q->items()[2].outputURL, folder_ / "mine.mp4");
    // Back beside the inputs: the same names again, nothing numbered against itself.
    q->setOutputDirectory(std::nullopt);
    q->refreshPendingOutputURLs();
    EXPECT_EQ(q->items()[0].outputURL, folder_ / "a_compressed.mp4");
    fs::remove_all(other);
}

TEST_F(EncodeQueueNames, ClearAndRemoveKeepTheOthersInOrder) {
    auto q = makeQueue();
    q->enqueue({touch("a.mov"), touch("b.mov"), touch("c.mov")});
    q->cancel(q->items()[1].id);
    // Clears cancelled items as well as finished ones: b goes, while the waiting a and c stay in
    // their order.
    q->clearCompleted();
    ASSERT_EQ(q->items().size(), 2u);
    EXPECT_EQ(q->items()[0].inputURL, folder_ / "a.mov");
    EXPECT_EQ(q->items()[1].inputURL, folder_ / "c.mov");
    q->remove(q->items()[0].id);
    ASSERT_EQ(q->items().size(), 1u);
    EXPECT_EQ(q->pendingCount(), 1);
    q->cancelAll();
    EXPECT_EQ(q->items()[0].status, EncodeItem::Status::cancelled);
    // An ended input may be queued again.
    q->enqueue({folder_ / "c.mov"});
    // The cancelled entry for c.mov stays in the list beside the new one, which makes two items
    // for one input.
    EXPECT_EQ(q->items().size(), 2u);
}

class EncodeQueueStored : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = scratch("encode-stored");
        // Keeps the test's values in an INI file of its own, away from the user's real settings.
        store_ = std::make_unique<QSettings>(QString::fromStdString((folder_ / "s.ini").string()), QSettings::IniFormat);
    }
    void TearDown() override {
        // QSettings writes pending changes when it is destroyed, so it has to go before its folder
        // is removed.
        store_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
    std::unique_ptr<QSettings> store_;
};

TEST_F(EncodeQueueStored, RestoresWhatDecodesAndKeepsDefaultsForTheRest) {
    VideoEncodeSettings s;
    s.crf = 28;
    s.preset = EncodePreset::fast;
    // Has to differ from the default style, or the cases could not tell a restored style from one
    // that was never read.
    BurnInStyle style = BurnInStyle::builtInPresets().back();
    struct Case {
        const char* what;
        std::optional<std::string> settings, styleText;
        std::optional<bool> soft;
        VideoEncodeSettings wantSettings;
        BurnInStyle wantStyle;
        bool wantSoft;
        bool hasStyle;
    };
    // An empty optional means the key is not written. Settings and style are decoded separately,
    // so a broken record does not stop the good style beside it. A record is taken whole or not at
    // all: with only crf 20 stored, the other keys are missing and the default crf stays. An empty
    // style text counts as no stored style.
    const Case cases[] = {
        {"nothing stored", {}, {}, {}, VideoEncodeSettings{}, BurnInStyle::defaultStyle(), false, false},
        {"all stored", encodeStoredEncodeSettings(s), encodeStoredBurnInStyle(style), true, s, style, true, true},
        {"bad settings, good style", "{not json", encodeStoredBurnInStyle(style), false, VideoEncodeSettings{}, style,
         false, true},
        {"record missing keys", "{\"crf\": 20}", "", {}, VideoEncodeSettings{}, BurnInStyle::defaultStyle(), false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the keys of the case before, which would otherwise show up in this one.
        store_->clear();
        if (c.settings) store_->setValue("burnInSettings", QString::fromStdString(*c.settings));
        if (c.styleText) store_->setValue("burnInStyle", QString::fromStdString(*c.styleText));
        if (c.soft) store_->setValue("burnInSoftTrack", *c.soft);
        EncodeQueue q("_sub", true, std::nullopt);
        restoreStoredQueueSettings(q, EncodeQueueStorageKeys::burnIn(), *store_);
        EXPECT_EQ(q.settings(), c.wantSettings);
        EXPECT_EQ(q.burnInStyle(), c.wantStyle);
        EXPECT_EQ(q.attachSoftSubtitleTrack(), c.wantSoft);
        EXPECT_EQ(hasStoredBurnInStyle(*store_), c.hasStyle);
    }
}

TEST_F(EncodeQueueStored, TheCompressQueueReadsOnlyItsOwnKey) {
    VideoEncodeSettings s;
    s.crf = 19;
    storeEncodeSettings(*store_, "compressSettings", s);
    // The soft track and the style are stored under the burn-in keys, so a compress queue that
    // read them would fail the last two checks.
    store_->setValue("burnInSoftTrack", true);
    storeBurnInStyle(*store_, "burnInStyle", BurnInStyle::builtInPresets().back());
    EncodeQueue q("_compressed", false, std::nullopt);
    restoreStoredQueueSettings(q, EncodeQueueStorageKeys::compress(), *store_);
    EXPECT_EQ(q.settings(), s);
    EXPECT_FALSE(q.attachSoftSubtitleTrack());
    EXPECT_EQ(q.burnInStyle(), BurnInStyle::defaultStyle());
}

class BurnInRequests : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        folder_ = scratch("burn-in-requests");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    static SubtitleDocumentModel twoCues() {
        return SubtitleParser::parse("1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n",
                                     SubtitleFormat::srt, "");
    }
    fs::path folder_;
};

TEST_F(BurnInRequests, TheWorkFolderHoldsTheSubtitlesFontAndSoftTrack) {
    // Four bytes are enough for a font here, because the test looks at the link and not at the
    // face behind it.
    std::ofstream(folder_ / "face.ttf") << "font";
    MediaInfo info;
    info.displaySize = {1920, 0};
    struct Case {
        const char* what;
        BurnInRequest request;
        BurnInDefaults defaults;
        bool link, soft;
        std::string title;
    };
    BurnInRequest withDoc;
    withDoc.document = twoCues();
    withDoc.subtitleURL = folder_ / "talk.en.srt";
    // A request with its own style but no font must not borrow the queue's font: the defaults
    // still offer face.ttf, yet no link is expected.
    BurnInRequest ownStyleNoFont = withDoc;
    ownStyleNoFont.style = BurnInStyle::builtInPresets().back();
    // The title is the subtitle file's name without its last extension, so talk.en.srt gives
    // talk.en. Without a document the script and the soft track are still written, but hold no cue
    // text.
    const Case cases[] = {
        {"queue style and font, soft track", withDoc, {BurnInStyle::defaultStyle(), folder_ / "face.ttf", true}, true,
         true, "Title: talk.en"},
        {"own style without font", ownStyleNoFont, {BurnInStyle::defaultStyle(), folder_ / "face.ttf", false}, false,
         false, "Title: talk.en"},
        {"no document", BurnInRequest{}, {BurnInStyle::defaultStyle(), std::nullopt, true}, false, true,
         "Title: Tavlen"},
    };
    // Collects the work folders to show that no two preparations under the same root share one.
    std::set<fs::path> folders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreparedBurnIn p = prepareBurnIn(c.request, info, c.defaults, folder_);
        folders.insert(p.directory);
        EXPECT_EQ(p.paths.assFileName, "subtitle.ass");
        EXPECT_EQ(p.paths.fontsDirName, "fonts");
        std::ifstream ass(p.directory / "subtitle.ass");
        std::string text((std::istreambuf_iterator<char>(ass)), {});
        EXPECT_NE(text.find(c.title), std::string::npos);
        // Unknown height: 16:9, whose play resolution is 1920 wide.
        EXPECT_NE(text.find("PlayResX: 1920"), std::string::npos);
        EXPECT_EQ(text.find("Hello") != std::string::npos, c.request.document.has_value());
        EXPECT_TRUE(fs::is_directory(p.directory / "fonts"));
        EXPECT_EQ(fs::is_symlink(p.directory / "fonts" / "face.ttf"), c.link);
        EXPECT_EQ(p.softSubtitlePath.has_value(), c.soft);
        if (p.softSubtitlePath) {
            std::ifstream srt(*p.softSubtitlePath);
            std::string s((std::istreambuf_iterator<char>(srt)), {});
            EXPECT_EQ(s.find("World") != std::string::npos, c.request.document.has_value());
            EXPECT_EQ(fs::status(*p.softSubtitlePath).permissions(), fs::perms::owner_read | fs::perms::owner_write)
                << "the cue text is the user's alone";
        }
    }
    EXPECT_EQ(folders.size(), std::size(cases));
}

// Another process of this user that plants `name` in each new work folder of `root` the moment
// the folder appears, so that the preparation's own write of that name fails.
class PlantInNewFolders {
public:
    PlantInNewFolders(const fs::path& root, std::string name) : root_(root), name_(std::move(name)) {
        // The watch is in place before the constructor returns, so a folder made afterwards is
        // reported even if the thread has not reached poll() yet. If either call fails, watch_ is
        // -1 and no thread starts.
        watch_ = ::inotify_init1(IN_CLOEXEC);
        if (watch_ >= 0 && ::inotify_add_watch(watch_, root.c_str(), IN_CREATE | IN_ONLYDIR) < 0) {
            ::close(watch_);
            watch_ = -1;
        }
        if (watch_ >= 0) thread_ = std::thread([this] { plantOnce(); });
    }
    ~PlantInNewFolders() {
        // Destroying a std::thread that is still joinable ends the program, and the thread reads
        // from watch_, so the join comes before the close.
        if (thread_.joinable()) thread_.join();
        if (watch_ >= 0) ::close(watch_);
    }
    bool watching() const { return watch_ >= 0; }
    // Waits for the planting: whether the name was taken before the preparation wrote it.
    bool planted() {
        // Joining first makes the thread's write to planted_ visible here. It can block for up to
        // 20 seconds, the limit of the poll, when no folder appears.
        if (thread_.joinable()) thread_.join();
        return planted_;
    }

private:
    void plantOnce() {
        pollfd ready{watch_, POLLIN, 0};
        if (::poll(&ready, 1, 20'000) != 1) return;
        // Aligned for the inotify_event that the bytes are read as. The buffer could hold several
        // events, but the first one alone is used.
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = ::read(watch_, buffer, sizeof buffer);
        if (n <= 0) return;
        const auto* event = reinterpret_cast<const inotify_event*>(buffer);
        if (event->len == 0) return;
        const fs::path target = root_ / event->name / name_;
        // The preparation makes each of its entries anew, so one already there fails it.
        planted_ = ::mkdir(target.c_str(), 0700) == 0;
    }

    fs::path root_;
    std::string name_;
    int watch_ = -1;
    std::thread thread_;
    // Written by the thread and read after the join, so it needs no lock.
    bool planted_ = false;
};

// A step that fails leaves the folder with what it wrote before, and the failure names the file.
TEST_F(BurnInRequests, AFailedStepLeavesWhatWasWrittenInTheFolder) {
    // Enough cues that their lines take a while to break, so the planting comes first.
    std::string srt;
    // The start times repeat every 40 cues: i = 45 runs from second 15 to 16, and the latest end
    // is second 50, so the two-digit seconds field stays valid.
    for (int i = 0; i < 1500; ++i)
        srt += std::to_string(i + 1) + "\n00:00:" + std::to_string(10 + i % 40) + ",000 --> 00:00:" +
               std::to_string(11 + i % 40) + ",000\nA line long enough to be measured and broken for the frame, cue " +
               std::to_string(i) + "\n\n";
    BurnInRequest request;
    request.document = SubtitleParser::parse(srt, SubtitleFormat::srt, "");
    MediaInfo info;
    info.displaySize = {1920, 1080};
    struct Case {
        const char* planted;
        std::vector<const char*> written;  // what the folder holds besides the planted entry
    };
    // Follows the order in which the preparation writes: script, fonts folder, soft track. Each
    // failure should leave exactly the entries before it.
    const Case cases[] = {
        {"subtitle.ass", {}},
        {"fonts", {"subtitle.ass"}},
        {"soft.srt", {"subtitle.ass", "fonts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planted);
        // One root per case, made before the watch is set on it, so the first event seen comes
        // from this case's preparation.
        const fs::path root = folder_ / c.planted;
        fs::create_directories(root);
        bool planted = false;
        // The planting races the preparation; a lost race is a preparation that succeeded.
        for (int attempt = 0; attempt < 5 && !planted; ++attempt) {
            PlantInNewFolders plant(root, c.planted);
            ASSERT_TRUE(plant.watching()) << std::strerror(errno);
            std::optional<fs::filesystem_error> failure;
            try {
                // Asks for the soft track, so that the third case has a soft.srt to collide with.
                const PreparedBurnIn p = prepareBurnIn(request, info, {BurnInStyle::defaultStyle(), std::nullopt, true}, root);
                fs::remove_all(p.directory);
            } catch (const fs::filesystem_error& error) {
                failure = error;
            }
            planted = plant.planted();
            // A lost race proves nothing about failures, so it is tried again with a new watcher,
            // up to five times.
            if (!planted) continue;
            ASSERT_TRUE(failure) << "the planted " << c.planted << " went unnoticed";
            // The test does not know the work folder's name beforehand; it takes it from the path
            // in the exception.
            const fs::path folder = failure->path1().parent_path();
            EXPECT_EQ(failure->path1().filename(), c.planted);
            EXPECT_EQ(folder.parent_path(), root);
            ASSERT_TRUE(fs::is_directory(folder)) << "the folder written so far stays";
            std::set<std::string> left;
            for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename().string());
            std::set<std::string> expected(c.written.begin(), c.written.end());
            expected.insert(c.planted);
            // An exact match, so it fails both when an earlier entry was cleaned away and when a
            // later step still ran.
            EXPECT_EQ(left, expected);
            // In the first case subtitle.ass is the planted directory, so there is no script to
            // read. Otherwise the last of the 1,500 cues, number 1499 counting from 0, has to be
            // in it.
            if (std::string_view(c.planted) != "subtitle.ass") {
                std::ifstream ass(folder / "subtitle.ass");
                const std::string text((std::istreambuf_iterator<char>(ass)), {});
                EXPECT_NE(text.find("cue 1499"), std::string::npos) << "the script was written whole";
            }
        }
        EXPECT_TRUE(planted) << "the preparation always wrote " << c.planted << " before it could be planted";
    }
}

TEST_F(BurnInRequests, TheQueueEditsAQueuedDocument) {
    auto q = makeQueue("_sub");
    std::ofstream(folder_ / "v.mov") << "x";
    BurnInRequest r;
    r.document = twoCues();
    r.style = BurnInStyle::builtInPresets().back();
    r.styleFontURL = folder_ / "face.ttf";
    q->enqueue({folder_ / "v.mov"}, r);
    const platform::Uuid id = q->items()[0].id;
    // The edit changes nothing, yet the document is marked as unsaved: passing through the editing
    // call is what counts.
    q->editBurnInDocument(id, [](SubtitleDocumentModel&) {});
    EXPECT_TRUE(q->item(id)->burnIn->hasUnsavedEdits);
    q->markBurnInSaved(id);
    EXPECT_FALSE(q->item(id)->burnIn->hasUnsavedEdits);
    q->addBurnInCue(id, std::nullopt);
    EXPECT_EQ(q->item(id)->burnIn->document->cues.size(), 3u);
    q->removeBurnInCues(id, {q->item(id)->burnIn->document->cues[0].id});
    EXPECT_EQ(q->item(id)->burnIn->document->cues.size(), 2u);
    // A new request keeps the item's own style and font.
    BurnInRequest replacement;
    replacement.document = twoCues();
    // Differs from the item's own style, so the checks below can tell whether the replacement's
    // style was ignored.
    replacement.style = BurnInStyle::defaultStyle();
    // Puts an error on the item first, to show that a new request clears it.
    q->setErrorMessage("no cues", id);
    q->setBurnIn(replacement, id);
    EXPECT_EQ(q->item(id)->burnIn->style, BurnInStyle::builtInPresets().back());
    EXPECT_EQ(q->item(id)->burnIn->styleFontURL, folder_ / "face.ttf");
    EXPECT_FALSE(q->item(id)->errorMessage);
}

TEST(CommandLineText, QuotesOnlyWhatTheShellWouldRead) {
    EXPECT_EQ(CommandLine::shellQuoted("-crf"), "-crf");
    EXPECT_EQ(CommandLine::shellQuoted("file:/a b.mov"), "'file:/a b.mov'");
    // A single quote cannot stand inside single quotes, so the quoting closes, adds an escaped
    // quote and opens again.
    EXPECT_EQ(CommandLine::shellQuoted("it's"), "'it'\\''s'");
    // Without the quotes an empty argument would vanish from the command line and the following
    // ones would move up.
    EXPECT_EQ(CommandLine::shellQuoted(""), "''");
    // The third member is the working folder, which the text turns into a cd before the command.
    CommandLine c{"/usr/bin/ffmpeg", {"-i", "x y"}, fs::path("/tmp/w d")};
    EXPECT_EQ(c.text(), "cd '/tmp/w d' && /usr/bin/ffmpeg -i 'x y'");
}

}  // namespace
