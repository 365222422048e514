// The Burn In tool as a person sees it: two videos dropped with their subtitle files are
// paired, and the subtitle lines follow playback with the spoken line marked. The window is
// grabbed at each step into TAVLEN_SHOTS for a person to look at.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tools/burnin/BurnInIntake.h"
#include "Tavlen/tools/burnin/BurnInRow.h"
#include "Tavlen/tools/burnin/BurnInView.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/burnin/SubtitleEditPanel.h"
#include "Tavlen/tools/burnin/SubtitleFileSave.h"
#include "Tavlen/tools/burnin/SubtitleLinesModel.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QTableView>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

void shot(QWidget& window, const std::string& name) {
    const QByteArray folder = qgetenv("TAVLEN_SHOTS");
    if (folder.isEmpty()) return;
    fs::create_directories(folder.toStdString());
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const fs::path file = fs::path(folder.toStdString()) / ("burnin-" + name + ".png");
    EXPECT_TRUE(window.grab().save(QString::fromStdString(file.string()))) << file;
}

SubtitleDocumentModel lines(const std::string& word, int count) {
    SubtitleDocumentModel doc;
    for (int i = 0; i < count; ++i) {
        SubtitleCue c;
        c.start = 0.4 + i * 0.5;
        c.end = c.start + 0.4;
        c.text = word + " line " + std::to_string(i + 1);
        doc.cues.push_back(c);
    }
    doc.reindex();
    return doc;
}

}  // namespace

TEST(BurnInToolOnScreen, TwoVideosPairWithTheirFilesAndTheLinesFollowPlayback) {
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-burnin-shots");
    const fs::path holiday = folder / "holiday.mp4", interview = folder / "Interview.mov";
    enctest::makeClip(holiday, "640x360", 12);
    enctest::makeClip(interview, "640x360", 4);
    writeSubtitleFile(lines("Holiday", 22), SubtitleFormat::srt, folder / "holiday.srt");
    writeSubtitleFile(lines("Interview", 6), SubtitleFormat::srt, folder / "interview.en.srt");

    auto queue = enctest::makeQueue("_sub");
    MediaToolchain toolchain([] {
        FFmpegRuntime rt = enctest::systemRuntime();
        rt.architecture = FFmpegRuntime::hostArchitecture();
        return FFmpegRuntime::Lookup(FFmpegRuntime::Found{rt});
    });
    BurnInHandoff handoff;
    StandaloneSubtitleStore standalone;
    QSettings store(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    BurnInView::Services services;
    services.queue = queue.get();
    services.toolchain = &toolchain;
    services.handoff = &handoff;
    services.standalone = &standalone;
    services.store = &store;
    BurnInView view(services);
    view.setWindowTitle("Orvik — Burn In");
    view.resize(1400, 860);
    view.show();
    shot(view, "1-empty");

    view.addFiles({holiday, interview, folder / "holiday.srt", folder / "interview.en.srt"});
    ASSERT_TRUE(enctest::waitFor([&] {
        if (view.intake().isLoading()) return false;
        for (const EncodeItem& i : queue->items())
            if (!i.info) return false;
        return queue->items().size() == 2;
    }, 60));
    ASSERT_EQ(queue->items().size(), 2u);
    EXPECT_EQ(queue->items()[0].burnIn->subtitleURL, folder / "holiday.srt");
    EXPECT_EQ(queue->items()[1].burnIn->subtitleURL, folder / "interview.en.srt");
    EXPECT_EQ(view.startTitle(), "Burn In 2 Videos");
    ASSERT_EQ(view.rows().size(), 2u);
    EXPECT_TRUE(view.rows()[0]->previewBadge()->isVisibleTo(view.rows()[0]));
    shot(view, "2-paired");

    // Playback of the preview source: the spoken line is marked and kept in view.
    PlayerClock& clock = view.clock();
    clock.load(holiday, false);
    SubtitleEditPanel& panel = *view.editPanel();
    ASSERT_EQ(panel.itemID(), queue->items()[0].id);
    clock.play();
    ASSERT_TRUE(enctest::waitFor([&] { return clock.time() > 9.0 || !clock.isPlaying(); }, 30));
    const std::optional<platform::Uuid> spoken = panel.currentCueID();
    if (clock.isPlaying() && spoken) {
        EXPECT_EQ(panel.model()->currentCue(), spoken);
        const auto row = panel.model()->rowOf(*spoken);
        ASSERT_TRUE(row);
        const QRect visible = panel.table()->viewport()->rect();
        EXPECT_TRUE(visible.intersects(panel.table()->visualRect(panel.model()->index(*row, 0))))
            << "the spoken line stays in view";
    }
    shot(view, "3-following-playback");
    clock.pause();
    clock.seek(2.5);
    ASSERT_TRUE(panel.currentCueID());
    EXPECT_EQ(*panel.model()->rowOf(*panel.currentCueID()), 4);
    shot(view, "4-paused-on-line-5");
}
