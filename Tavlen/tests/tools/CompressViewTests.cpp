// The compress tool: what enters its queue (drops, the open panel, the hand-off), what its
// buttons say and allow, the summary line, the stored settings and the previewed command.
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/EncodeQueueSettings.h"
#include "Tavlen/tools/compress/CompressView.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"
#include "Tavlen/tools/queueviews/EncodeQueueListView.h"
#include "Tavlen/editor/widgets/EncodeSettingsSections.h"
#include "Tavlen/tools/queueviews/OutputLocationPicker.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// Polls a condition while running the event loop on this thread, so timers, queued signals and
// process results can arrive between checks. The condition is tested before the clock, so one that
// already holds returns true without handling any event. After 30 seconds it gives up with false,
// and the caller's ASSERT or EXPECT decides whether the test goes on.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The short sleep keeps the loop from taking a whole core while child processes work.
        QThread::msleep(1);
    }
    return true;
}

// Owns one fresh folder and deletes it with everything inside on destruction, so each test's files
// stay apart. Keep a single owner per folder: a copy would delete it when the copy dies.
struct Scratch {
    Scratch() {
        // mkdtemp writes the generated name over the X's in place, so it needs a writable buffer
        // rather than a literal.
        std::string tmpl = (fs::temp_directory_path() / "orvik-compress-XXXXXX").string();
        path = fs::canonical(::mkdtemp(tmpl.data()));
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, since an exception
        // leaving a destructor would end the test program.
        fs::remove_all(path, ec);
    }
    fs::path file(const std::string& name, const std::string& content = "x") const {
        fs::path p = path / name;
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // file before the path is returned.
        std::ofstream(p) << content;
        return p;
    }
    fs::path path;
};

// A real, tiny movie (160×120, half a second, with sound).
fs::path tinyMovie(const fs::path& path) {
    // Found through PATH, unlike the fixed path in systemRuntime(). Both inputs are generated by
    // lavfi, so no sample file is needed.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=160x120:rate=24:duration=0.5", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=0.5", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                            "-shortest", QString::fromStdString(path.string())});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the path still comes back, and later checks may fail as a
    // consequence.
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

// Lists no VAAPI encoders and no render node; the hardware test fills those in on its own copy.
FFmpegRuntime systemRuntime() {
    FFmpegRuntime r;
    r.url = "/usr/bin/ffmpeg";
    r.hasLibass = true;
    r.architecture = "unknown";
    return r;
}

// A compress tool on a queue, a toolchain, a hand-off and a settings file of its own.
struct Tool {
    explicit Tool(bool withFFmpeg = true)
        : queue("_compressed", false, std::nullopt),
          toolchain([withFFmpeg]() -> FFmpegRuntime::Lookup {
              if (withFFmpeg) return FFmpegRuntime::Found{systemRuntime()};
              return FFmpegRuntime::Missing{};
          }),
          store(QString::fromStdString((scratch.path / "settings.ini").string()), QSettings::IniFormat) {
        // A widget can be built only once the application object exists, so this comes before the
        // CompressView below.
        mediatest::app();
        // Queue and view get their ffmpeg answer from the same toolchain, so withFFmpeg switches
        // both. The lambda keeps this pointer, so a Tool must stay where it was built.
        queue.setRuntimeLookup([this]() { return toolchain.runtime(); });
        CompressView::Services s;
        s.queue = &queue;
        s.toolchain = &toolchain;
        s.handoff = &handoff;
        s.store = &store;
        // Reads the member when it is called, so a test can change what the panel "returns"
        // between clicks.
        s.pickFiles = [this] { return picked; };
        view = std::make_unique<CompressView>(s);
        view->resize(1000, 640);
    }
    // Showing comes first because the tool takes waiting hand-offs then, and isVisible() on a
    // child widget is true only while its parents are shown. The wait lets the ffmpeg lookup end
    // before a test looks at button states.
    void showAndResolve() {
        view->show();
        EXPECT_TRUE(waitFor([&] { return !toolchain.isResolving(); }));
    }
    // Paths in queue order, so a single comparison checks order, missing items and extra ones.
    std::vector<fs::path> inputs() const {
        std::vector<fs::path> out;
        for (const EncodeItem& i : queue.items()) out.push_back(i.inputURL);
        return out;
    }

    // Declaration order matters here. The scratch folder comes first because the store's path is
    // built from it, and the view comes last so that it is destroyed before the queue, toolchain,
    // hand-off and store it points to.
    Scratch scratch;
    EncodeQueue queue;
    MediaToolchain toolchain;
    CompressHandoff handoff;
    QSettings store;
    std::vector<fs::path> picked;
    std::unique_ptr<CompressView> view;
};

// Plays a drag by hand: an enter event, then the drop, both at the widget's centre. sendEvent
// delivers before it returns, so the mime data and events can live on the stack. The function
// returns void because it uses ASSERT.
void dropFiles(QWidget& target, const std::vector<fs::path>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
    data.setUrls(urls);
    ASSERT_TRUE(data.hasFormat("text/uri-list"));
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    EXPECT_TRUE(drop.isAccepted());
}

}  // namespace

TEST(CompressTool, ADropOfAFolderASubtitleAndTwoVideosQueuesTheVideosInDropOrder) {
    Tool tool;
    tool.showAndResolve();
    fs::create_directory(tool.scratch.path / "clips");
    const fs::path b = tool.scratch.file("b.mov"), a = tool.scratch.file("a.mp4");
    // b is dropped before a, so sorting by name would fail the order check below.
    dropFiles(*tool.view, {tool.scratch.path / "clips", tool.scratch.file("words.srt"), b, a});
    ASSERT_TRUE(waitFor([&] { return tool.queue.items().size() == 2; }));
    EXPECT_EQ(tool.inputs(), (std::vector<fs::path>{b, a}));
    // The list shows one row per item, in queue order.
    ASSERT_TRUE(waitFor([&] { return tool.view->list()->rows().size() == 2; }));
    EXPECT_EQ(tool.view->list()->rows()[0]->nameLabel()->text(), "b.mov");
}

TEST(CompressTool, VideosHandedOverEnterTheQueueWhenTheToolShows) {
    Tool tool;
    const fs::path a = tool.scratch.file("a.mp4"), b = tool.scratch.file("b.mkv");
    tool.handoff.append({a});
    // Nothing has been shown yet, so the video must still be pending in the hand-off.
    EXPECT_TRUE(tool.queue.items().empty()) << "not taken while the tool is hidden";
    tool.showAndResolve();
    EXPECT_EQ(tool.inputs(), (std::vector<fs::path>{a}));
    EXPECT_TRUE(tool.handoff.pendingVideos().empty());
    // While it shows, a hand-off enters at once; these get no movie test here.
    tool.handoff.append({b});
    // Checked without waiting: the hand-off has to reach the queue within append itself.
    EXPECT_EQ(tool.inputs(), (std::vector<fs::path>{a, b}));
    EXPECT_TRUE(tool.handoff.pendingVideos().empty());
}

TEST(CompressTool, TheOpenPanelsVideosAreQueuedAndOtherFilesIgnored) {
    Tool tool;
    tool.showAndResolve();
    const fs::path v = tool.scratch.file("v.mov");
    tool.picked = {tool.scratch.file("notes.txt"), v};
    tool.view->addFilesButton()->click();
    EXPECT_EQ(tool.inputs(), std::vector<fs::path>{v});
    // An empty pick, as when the panel is cancelled, must leave the one queued video alone.
    tool.picked = {};
    tool.view->list()->addFilesButton()->click();
    EXPECT_EQ(tool.inputs(), std::vector<fs::path>{v});
}

TEST(CompressTool, TheStartButtonCountsWaitingVideosAndNeedsFFmpeg) {
    for (bool withFFmpeg : {true, false}) {
        SCOPED_TRACE(withFFmpeg);
        Tool tool(withFFmpeg);
        tool.showAndResolve();
        QPushButton* start = tool.view->startButton();
        EXPECT_EQ(start->text(), "Compress");
        EXPECT_FALSE(start->isEnabled()) << "nothing waits";
        EXPECT_FALSE(tool.view->clearFinishedButton()->isEnabled());
        const fs::path one = tinyMovie(tool.scratch.path / "one.mp4");
        tool.view->addVideos({one});
        // A single video gets no number on the button; with two more added, the text below becomes
        // "Compress 3 Videos".
        EXPECT_EQ(start->text(), "Compress");
        tool.view->addVideos({tinyMovie(tool.scratch.path / "two.mp4"), tinyMovie(tool.scratch.path / "three.mp4")});
        EXPECT_EQ(start->text(), "Compress 3 Videos");
        EXPECT_FALSE(tool.view->stopAllButton()->isVisible());
        if (withFFmpeg) {
            EXPECT_TRUE(start->isEnabled());
            EXPECT_FALSE(tool.view->unavailableLabel()->isVisible());
        } else {
            EXPECT_FALSE(start->isEnabled()) << "no ffmpeg";
            EXPECT_TRUE(tool.view->unavailableLabel()->isVisible());
            EXPECT_EQ(tool.view->unavailableLabel()->text(), "ffmpeg was not found. Install it with: sudo apt install ffmpeg");
            // Ctrl+Return does nothing then.
            tool.view->startEncoding();
            EXPECT_FALSE(tool.queue.isRunning());
        }
    }
}

TEST(CompressTool, TheSummaryAddsUpTheFinishedItems) {
    Tool tool;
    // Builds an item that looks encoded without running ffmpeg: the input size sits in the media
    // info, the output size on the item, where it may be absent.
    auto finished = [](std::int64_t in, std::optional<std::int64_t> out) {
        EncodeItem item;
        item.inputURL = "/v/x.mov";
        item.outputURL = "/v/x_compressed.mp4";
        item.status = EncodeItem::Status::finished;
        item.info = MediaInfo{};
        item.info->fileBytes = in;
        item.outputBytes = out;
        return item;
    };
    EXPECT_EQ(tool.view->summaryLine(), std::nullopt);
    tool.queue.append(finished(100'000'000, 30'000'000));
    tool.queue.append(finished(50'000'000, 20'000'000));
    // 100 + 50 MB in and 30 + 20 MB out: (150 − 50) / 150 is 66.7%, shown as 67%. A megabyte is
    // 1,000,000 bytes here.
    EXPECT_EQ(tool.view->summaryLine(), "2 done · 150 MB → 50 MB · 67% smaller");
    tool.queue.append(finished(10'000'000, 150'000'000));
    // The third item grew, which turns the total around: 160 MB in, 200 MB out, and 40 / 160 is
    // 25% larger.
    EXPECT_EQ(tool.view->summaryLine(), "3 done · 160 MB → 200 MB · 25% larger");

    Tool zeroIn;
    zeroIn.queue.append(finished(0, 10));
    // With an input total of 0 there is nothing to take a percentage of, so no line is given.
    EXPECT_EQ(zeroIn.view->summaryLine(), std::nullopt);
    Tool zeroOut;
    zeroOut.queue.append(finished(5'000'000, std::nullopt));
    // An unknown output size adds 0 to the total, which shows as a dash and counts as 100%
    // smaller.
    EXPECT_EQ(zeroOut.view->summaryLine(), "1 done · 5 MB → — · 100% smaller");
}

TEST(CompressTool, ChangedSettingsAreStoredAndANewQueueStartsWithThem) {
    Tool tool;
    tool.showAndResolve();
    auto* preset = tool.view->settingsView()->findChild<QComboBox*>("presetPicker");
    ASSERT_NE(preset, nullptr);
    // Emits the signal a user's choice would send. Changing the index from code does not emit
    // activated, so setCurrentIndex would not stand in for it.
    preset->activated(0);
    EXPECT_EQ(tool.queue.settings().preset, EncodePreset::veryfast);
    const QString stored = tool.store.value("compressSettings").toString();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(decodeStoredEncodeSettings(stored.toStdString()), tool.queue.settings());
    // Starts with default settings, so equality below can come only from what was restored out of
    // the store.
    EncodeQueue restarted("_compressed", false, std::nullopt);
    restoreStoredQueueSettings(restarted, EncodeQueueStorageKeys::compress(), tool.store);
    EXPECT_EQ(restarted.settings(), tool.queue.settings());
}

TEST(CompressTool, AnEmptyQueuePreviewsTheStandInJob) {
    Tool tool;
    const FFmpegCommand c = tool.view->previewCommand();
    EXPECT_EQ(c.inputPath, "input.mp4");
    EXPECT_EQ(c.outputPath, "input_compressed.mp4");
    EXPECT_EQ(c.sourceWidth, 1920);
    EXPECT_EQ(c.sourceHeight, 1080);
    EXPECT_TRUE(c.hasAudio);
    EXPECT_EQ(c.sourceFrameRate, std::nullopt);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(tool.view->commandPreview()->commandLine().rfind("ffmpeg -hide_banner ", 0), 0u);
    EXPECT_NE(tool.view->commandPreview()->commandLine().find("file:input.mp4"), std::string::npos);
}

TEST(CompressTool, ThePreviewIsTheFirstProbedItemsJobUnderItsNamesWithTheQueueSettings) {
    // The preview names the files, not their folders, runs "ffmpeg", and takes the queue's
    // settings; an item not probed yet previews the stand-in job.
    struct Case {
        const char* what;
        bool probed;
        const char* input;
        const char* output;
        int width, height;
    };
    const Case cases[] = {
        {"first item probed", true, "it's a clip.mp4", "it's a clip_compressed.mp4", 160, 120},
        {"first item not probed yet", false, "input.mp4", "input_compressed.mp4", 1920, 1080},
    };
    for (const Case& k : cases) {
        Tool tool;
        tool.showAndResolve();
        const fs::path movie = tinyMovie(tool.scratch.path / "it's a clip.mp4");
        if (k.probed) {
            tool.view->addVideos({movie});
            ASSERT_TRUE(waitFor([&] { return tool.queue.items().front().info.has_value(); })) << k.what;
        } else {
            // Appended straight to the queue with no info set, so the item counts as unprobed. Its
            // own crf of 28 must not show up in the preview, which is checked against the queue's
            // settings.
            EncodeItem item;
            item.inputURL = movie;
            item.outputURL = tool.scratch.path / "it's a clip_compressed.mp4";
            VideoEncodeSettings own;
            own.crf = 28;
            item.ownSettings = own;
            tool.queue.append(item);
        }
        // Gives pending events a turn, so the preview can catch up with the queue before it is
        // read.
        QCoreApplication::processEvents();
        const FFmpegCommand c = tool.view->previewCommand();
        EXPECT_EQ(c.inputPath, k.input) << k.what;
        EXPECT_EQ(c.outputPath, k.output) << k.what;
        EXPECT_EQ(c.sourceWidth, k.width) << k.what;
        EXPECT_EQ(c.sourceHeight, k.height) << k.what;
        EXPECT_EQ(c.settings, tool.queue.settings()) << k.what;
        CommandPreview* preview = tool.view->commandPreview();
        EXPECT_EQ(preview->shownCommand().executable, fs::path("ffmpeg")) << k.what;
        const std::vector<std::string>& words = preview->shownCommand().arguments;
        // Arguments are compared as raw words, so the name's apostrophe and space appear here
        // without shell quoting.
        EXPECT_NE(std::find(words.begin(), words.end(), std::string("file:") + k.input), words.end()) << k.what;
        for (const std::string& word : words)
            EXPECT_EQ(word.find(tool.scratch.path.string()), std::string::npos) << word << ", " << k.what;
        preview->copyCommand();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), preview->shownCommand().text()) << k.what;
    }
}

TEST(CompressTool, TheCommandNamesTheEncoderThatReallyRunsAndTheRowTellsOnlyTheFile) {
    // No graphics device exists on the test machines, so the device is one the runtime claims.
    struct Case {
        const char* what;
        std::vector<std::string> listed;
        std::optional<std::string> node;
        bool usesDevice;
    };
    const Case cases[] = {
        {"VAAPI listed and a device", {"h264_vaapi", "hevc_vaapi"}, "/dev/dri/renderD128", true},
        {"VAAPI listed, no device", {"h264_vaapi"}, std::nullopt, false},
        {"a device, VAAPI not listed", {}, "/dev/dri/renderD128", false},
    };
    for (const Case& c : cases) {
        Tool tool;
        FFmpegRuntime rt = systemRuntime();
        rt.vaapiEncoders = c.listed;
        rt.renderNode = c.node;
        // Replaces the lookup that Tool installed, so the queue sees this runtime instead of the
        // toolchain's. rt is captured by value and outlives the loop body's local.
        tool.queue.setRuntimeLookup([rt] { return std::optional<FFmpegRuntime>(rt); });
        VideoEncodeSettings hardware;
        hardware.encoder = VideoEncoder::hardware;
        tool.queue.setSettings(hardware);
        tool.showAndResolve();
        const fs::path movie = tinyMovie(tool.scratch.path / "clip.mp4");
        tool.view->addVideos({movie});
        ASSERT_TRUE(waitFor([&] { return tool.queue.items().front().info.has_value(); }));
        QCoreApplication::processEvents();
        const std::vector<std::string>& words = tool.view->commandPreview()->shownCommand().arguments;
        // Encoder and device option must appear together or not at all: a listed encoder without a
        // node, or a node without a listed encoder, falls back to a command with neither.
        EXPECT_EQ(std::find(words.begin(), words.end(), "h264_vaapi") != words.end(), c.usesDevice) << c.what;
        EXPECT_EQ(std::find(words.begin(), words.end(), "-vaapi_device") != words.end(), c.usesDevice) << c.what;
        // The row: picture size · duration · input size · status, and no encoder.
        ASSERT_EQ(tool.view->list()->rows().size(), 1u);
        const QStringList details = tool.view->list()->rows().front()->detailsLabel()->text().split(" · ");
        // Fatal, because the indexes 0 and 3 below need all four parts.
        ASSERT_EQ(details.size(), 4) << details.join(" · ").toStdString() << ", " << c.what;
        EXPECT_EQ(details[0].toStdString(), "160×120") << c.what;
        EXPECT_EQ(details[3].toStdString(), "Waiting") << c.what;
        for (const QString& part : details)
            for (const char* encoder : {"libx264", "h264_vaapi"})
                EXPECT_FALSE(part.contains(encoder)) << details.join(" · ").toStdString() << ", " << c.what;
    }
}
