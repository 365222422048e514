// The Burn In tool as a person sees it: two videos dropped with their subtitle files are
// paired, and the subtitle lines follow playback with the spoken line marked; a film-length
// file is typed into. The window is grabbed at each step into TAVLEN_SHOTS for a person to look
// at, and on an X server the screen too (import -window root).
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
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTest>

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
    if (QGuiApplication::platformName() != "xcb") return;
    const fs::path screen = fs::path(folder.toStdString()) / ("burnin-" + name + "-screen.png");
    EXPECT_EQ(QProcess::execute("import", {"-window", "root", QString::fromStdString(screen.string())}), 0) << screen;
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

// A feature film's worth of lines, every other one on two lines.
SubtitleDocumentModel filmLines(int count) {
    SubtitleDocumentModel doc;
    for (int i = 0; i < count; ++i) {
        SubtitleCue c;
        c.start = 0.5 + i * 2.5;
        c.end = c.start + 2.0;
        c.text = i % 2 ? "Where were you on the night of the " + std::to_string(i + 1) + "th?\nAt home, I told you."
                       : "Line " + std::to_string(i + 1) + " of the film";
        doc.cues.push_back(c);
    }
    doc.reindex();
    return doc;
}

// The Burn In tool in its own window over the installed ffmpeg, its settings in `folder`.
struct OnScreenTool {
    explicit OnScreenTool(const fs::path& folder)
        : settings(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat) {
        BurnInView::Services s;
        s.queue = queue.get();
        s.toolchain = &toolchain;
        s.handoff = &handoff;
        s.standalone = &standalone;
        s.store = &settings;
        view = std::make_unique<BurnInView>(s);
        view->setWindowTitle("Orvik — Burn In");
        view->resize(1400, 860);
        view->show();
    }
    std::unique_ptr<EncodeQueue> queue = enctest::makeQueue("_sub");
    MediaToolchain toolchain{[] { return enctest::systemLookup(); }};
    BurnInHandoff handoff;
    StandaloneSubtitleStore standalone;
    QSettings settings;
    std::unique_ptr<BurnInView> view;
};

}  // namespace

TEST(BurnInToolOnScreen, TwoVideosPairWithTheirFilesAndTheLinesFollowPlayback) {
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-burnin-shots");
    const fs::path holiday = folder / "holiday.mp4", interview = folder / "Interview.mov";
    enctest::makeClip(holiday, "640x360", 12);
    enctest::makeClip(interview, "640x360", 4);
    writeSubtitleFile(lines("Holiday", 22), SubtitleFormat::srt, folder / "holiday.srt");
    writeSubtitleFile(lines("Interview", 6), SubtitleFormat::srt, folder / "interview.en.srt");

    OnScreenTool tool(folder);
    BurnInView& view = *tool.view;
    const auto& queue = tool.queue;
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

// A film-length file beside its video: typing into a line deep in the file changes that line,
// and the table stays as it was around it.
TEST(BurnInToolOnScreen, AFilmLengthFileTakesAKeystrokeDeepInTheFile) {
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-burnin-film-shots");
    const fs::path film = folder / "feature.mp4";
    enctest::makeClip(film, "640x360", 4);
    constexpr int kLines = 20000;
    writeSubtitleFile(filmLines(kLines), SubtitleFormat::srt, folder / "feature.srt");

    OnScreenTool tool(folder);
    BurnInView& view = *tool.view;
    const auto& queue = tool.queue;
    view.addFiles({film, folder / "feature.srt"});
    ASSERT_TRUE(enctest::waitFor([&] {
        return !view.intake().isLoading() && queue->items().size() == 1 && queue->items()[0].info;
    }, 60));
    SubtitleEditPanel& panel = *view.editPanel();
    ASSERT_TRUE(panel.document());
    ASSERT_EQ(panel.model()->rowCount(), kLines);

    // Deep in the file: the line is brought into view, its text cell opened and typed into.
    constexpr int kRow = 12345;
    QTableView& table = *panel.table();
    const QModelIndex at = panel.model()->index(kRow, SubtitleLinesModel::text);
    // The window's layout first, so that the line is centred in the table's final height.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    table.scrollTo(at, QAbstractItemView::PositionAtCenter);
    table.setCurrentIndex(at);
    table.edit(at);
    auto* editor = table.findChild<QPlainTextEdit*>("cueTextEditor");
    ASSERT_TRUE(editor);
    editor->setFocus();
    QTest::keyClicks(editor, " Really?");
    EXPECT_EQ(panel.document()->cues[kRow].text, "Where were you on the night of the 12346th?\nAt home, I told you. Really?");
    EXPECT_TRUE(queue->items()[0].burnIn->hasUnsavedEdits);
    EXPECT_TRUE(panel.unsavedDot()->isVisibleTo(&panel));
    EXPECT_EQ(panel.model()->data(panel.model()->index(kRow + 1, SubtitleLinesModel::text), Qt::DisplayRole).toString(),
              "Line 12347 of the film");
    EXPECT_TRUE(table.viewport()->rect().contains(table.visualRect(at))) << "the typed line stays in view";
    shot(view, "5-film-length-after-keystroke");
}
