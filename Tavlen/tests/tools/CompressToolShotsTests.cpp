// The compress tool working through a real queue of three files, as a person sees it: one
// encodes with its progress moving and then finishes, one is cancelled while it runs, and one
// (a text file named .mp4) fails with its worded error. On an X server with TAVLEN_SHOTS set,
// the screen is grabbed at each step (import -window root) for a person to look at.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/tools/compress/CompressView.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"
#include "Tavlen/tools/queueviews/EncodeQueueListView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

namespace fs = std::filesystem;
using namespace tavlen;
using Status = EncodeItem::Status;

namespace {

void grabScreen(const std::string& name) {
    const QByteArray folder = qgetenv("TAVLEN_SHOTS");
    if (folder.isEmpty() || QGuiApplication::platformName() != "xcb") return;
    fs::create_directories(folder.toStdString());
    // Let the window paint what the queue reported last.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::string file = (fs::path(folder.toStdString()) / ("compress-" + name + ".png")).string();
    EXPECT_EQ(QProcess::execute("import", {"-window", "root", QString::fromStdString(file)}), 0) << file;
}

EncodeQueueRow* rowOf(CompressView& view, const fs::path& input) {
    for (EncodeQueueRow* r : view.list()->rows())
        if (r->item().inputURL == input) return r;
    return nullptr;
}

const EncodeItem* itemOf(const EncodeQueue& queue, const fs::path& input) {
    for (const EncodeItem& i : queue.items())
        if (i.inputURL == input) return &i;
    return nullptr;
}

}  // namespace

TEST(CompressToolOnScreen, AQueueOfThreeFinishesOneCancelsOneAndFailsOne) {
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-compress-shots");
    const fs::path holiday = folder / "holiday.mp4";
    const fs::path interview = folder / "interview take 2.mov";
    const fs::path broken = folder / "notes.mp4";
    enctest::makeClip(holiday, "640x360", 4);
    enctest::makeClip(interview, "1280x720", 40);
    std::ofstream(broken) << "These are my notes, not a video.\n";

    auto queue = enctest::makeQueue();
    VideoEncodeSettings settings;
    settings.preset = EncodePreset::slow;
    queue->setSettings(settings);
    FFmpegRuntime runtime = enctest::systemRuntime();
    runtime.architecture = FFmpegRuntime::hostArchitecture();
    MediaToolchain toolchain([runtime] { return FFmpegRuntime::Lookup(FFmpegRuntime::Found{runtime}); });
    CompressHandoff handoff;
    QSettings store(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    CompressView::Services services;
    services.queue = queue.get();
    services.toolchain = &toolchain;
    services.handoff = &handoff;
    services.store = &store;
    CompressView view(services);
    view.setWindowTitle("Orvik");
    view.resize(1180, 720);
    view.show();
    ASSERT_TRUE(enctest::waitFor([&] { return !toolchain.isResolving(); }, 60));

    view.addVideos({holiday, interview, broken});
    ASSERT_EQ(queue->items().size(), 3u);
    // The text file fails its probe with a worded error; the others are probed.
    ASSERT_TRUE(enctest::waitFor([&] {
        return itemOf(*queue, broken)->status == Status::failed && itemOf(*queue, holiday)->info &&
               itemOf(*queue, interview)->info;
    }));
    EncodeQueueRow* failedRow = rowOf(view, broken);
    ASSERT_NE(failedRow, nullptr);
    EXPECT_TRUE(failedRow->errorLabel()->isVisible());
    EXPECT_FALSE(failedRow->errorLabel()->text().isEmpty());
    EXPECT_EQ(view.startButton()->text(), "Compress 2 Videos");
    grabScreen("1-queued");

    ASSERT_TRUE(view.startButton()->isEnabled());
    view.startButton()->click();
    EXPECT_TRUE(view.stopAllButton()->isVisible());
    EXPECT_FALSE(view.startButton()->isVisible());
    ASSERT_TRUE(enctest::waitFor([&] { return itemOf(*queue, holiday)->status == Status::finished; }));
    // The long one runs; its progress moves.
    ASSERT_TRUE(enctest::waitFor([&] {
        const EncodeItem* i = itemOf(*queue, interview);
        return i->status == Status::running && i->progress > 0.05;
    }));
    const double first = itemOf(*queue, interview)->progress;
    ASSERT_TRUE(enctest::waitFor([&] { return itemOf(*queue, interview)->progress > first + 0.02; }));
    EncodeQueueRow* running = rowOf(view, interview);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(running->progressBar()->isVisible());
    EXPECT_GT(running->progressBar()->value(), 0);
    EXPECT_TRUE(running->detailsLabel()->text().contains("%")) << running->detailsLabel()->text().toStdString();
    EXPECT_FALSE(running->removeButton()->isVisible());
    EXPECT_TRUE(rowOf(view, holiday)->revealButton()->isVisible());
    // Nothing stands in the way of ffmpeg: no warning under the buttons.
    EXPECT_FALSE(view.unavailableLabel()->isVisible());
    // The preview shows the first item's job under its file names.
    view.commandPreview()->setExpanded(true);
    EXPECT_NE(view.commandPreview()->commandLine().find("file:" + holiday.filename().string()), std::string::npos);
    grabScreen("2-running");

    running->cancelButton()->click();
    ASSERT_TRUE(enctest::waitFor([&] { return enctest::allEnded(*queue); }));
    EXPECT_EQ(itemOf(*queue, interview)->status, Status::cancelled);
    EXPECT_FALSE(fs::exists(itemOf(*queue, interview)->outputURL));
    EXPECT_TRUE(fs::exists(itemOf(*queue, holiday)->outputURL));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(view, interview)->detailsLabel()->text().endsWith("Cancelled"), true);
    ASSERT_TRUE(view.summaryLabel()->isVisible());
    EXPECT_TRUE(view.summaryLabel()->text().startsWith("1 done · ")) << view.summaryLabel()->text().toStdString();
    EXPECT_TRUE(view.clearFinishedButton()->isEnabled());
    EXPECT_FALSE(view.startButton()->isEnabled());
    grabScreen("3-ended");

    view.clearFinishedButton()->click();
    EXPECT_TRUE(queue->items().empty());
    EXPECT_TRUE(view.list()->emptyState()->isVisible());
    grabScreen("4-cleared");
    std::error_code ec;
    fs::remove_all(folder, ec);
}
