// The Burn In tool's own rules: which job is the preview source and which are ready, the start
// button's title, the exact frame's time, the debounced re-render after cue edits, the one-shot
// font check and the stored choices.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"
#include "Tavlen/editor/widgets/ToneInk.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/tools/EncodeQueueSettings.h"
#include "Tavlen/tools/burnin/BurnInFileListHeader.h"
#include "Tavlen/tools/burnin/BurnInIntake.h"
#include "Tavlen/tools/burnin/BurnInPreviewArea.h"
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"
#include "Tavlen/tools/burnin/BurnInRow.h"
#include "Tavlen/tools/burnin/BurnInSourceStyling.h"
#include "Tavlen/tools/burnin/BurnInView.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/burnin/SubtitleEditPanel.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"
#include "core/subtitles/SubtitleParser.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;
using Status = EncodeItem::Status;

namespace {

// The text is the same non-empty word for each cue, so cues built here differ by time alone and a
// job given at least one of them counts as having lines.
SubtitleCue cue(double start, double end) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = "text";
    return c;
}

// The view is handed raw pointers to the queue, toolchain, hand-off, stores and fonts, so it is
// declared last: members are destroyed in reverse order, and the view goes while they still exist.
// The folder comes first because the settings file's path is built from it.
struct Tool {
    fs::path folder = enctest::scratch("orvik-burnin-view");
    std::unique_ptr<EncodeQueue> queue = enctest::makeQueue("_sub");
    MediaToolchain toolchain{[] { return enctest::systemLookup(); }};
    BurnInHandoff handoff;
    StandaloneSubtitleStore standalone;
    // Zeta Sans is listed first on purpose: the first-start case expects Noto Sans CJK SC, which
    // simply taking the first entry of the list would not give.
    FontCatalogStore fonts{[] {
        return std::vector<SubtitleFont>{{"Zeta Sans", "/fonts/zeta.ttf", false, {}},
                                         {"Noto Sans CJK SC", "/fonts/noto.ttc", true, {}}};
    }};
    QSettings store{QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat};
    // One entry is added for each scheduled exact frame, in order, so the size tells how often the
    // view asked and the last entry what it asked for. No picture is rendered.
    std::vector<BurnInFrameRequest> requests;
    int cancels = 0;
    std::unique_ptr<BurnInView> view;

    // The view is built in the body, not in a member initializer, so that mediatest::app() runs
    // before it; a Qt widget needs the application object to exist. An empty styleEditor leaves
    // that service unset.
    explicit Tool(decltype(BurnInView::Services::makeStyleEditor) styleEditor = {}) {
        mediatest::app();
        BurnInView::Services s;
        s.makeStyleEditor = std::move(styleEditor);
        s.queue = queue.get();
        s.toolchain = &toolchain;
        s.handoff = &handoff;
        s.standalone = &standalone;
        s.fontCatalog = &fonts;
        s.store = &store;
        // The lambdas keep `this`, which holds because a Tool stays where it was built: its
        // QSettings member can be neither copied nor moved.
        s.scheduleExactFrame = [this](const BurnInFrameRequest& r) { requests.push_back(r); };
        s.cancelExactFrame = [this] { ++cancels; };
        s.exactFrameHasContent = [] { return false; };
        view = std::make_unique<BurnInView>(std::move(s));
    }
    // Both file names take their number from the queue's size before the append, so the first job
    // is clip0.mp4 with output clip0_sub.mp4, and an emptied queue starts at clip0 again. No file
    // is written; every job names the same clip.srt, with its cues given in memory. Without `info`
    // the job looks as if its media facts have not been read yet.
    platform::Uuid job(Status status, std::vector<SubtitleCue> cues, std::optional<MediaInfo> info = std::nullopt) {
        EncodeItem item;
        item.inputURL = folder / ("clip" + std::to_string(queue->items().size()) + ".mp4");
        item.outputURL = folder / ("clip" + std::to_string(queue->items().size()) + "_sub.mp4");
        item.status = status;
        item.info = info;
        SubtitleDocumentModel doc;
        doc.cues = std::move(cues);
        doc.reindex();
        item.burnIn = BurnInRequest{folder / "clip.srt", doc, std::nullopt, std::nullopt, false};
        queue->append(item);
        return item.id;
    }
};

// Everything but the duration is fixed, and the row texts depend on it: 1280 by 720 and 1234567
// bytes are expected to read "1280×720 · 1.2 MB".
MediaInfo info(double duration) {
    MediaInfo m;
    m.duration = duration;
    m.displaySize = {1280, 720};
    m.frameRate = 30;
    m.hasAudio = true;
    m.audioCanCopyToMP4 = true;
    m.fileBytes = 1234567;
    return m;
}

}  // namespace

TEST(BurnInTool, ReadyJobsNameTheStartButtonAndTheFirstWithLinesIsThePreview) {
    Tool t;
    EXPECT_EQ(t.view->startTitle(), "Burn In Subtitles");
    EXPECT_FALSE(t.view->previewItem());
    // Of the first three jobs one has no lines, one has ended and one waits with lines, so a
    // single job is ready. The title stays the same for none and for one ready job; the number
    // appears with the second, added below.
    const platform::Uuid none = t.job(Status::waiting, {});
    const platform::Uuid done = t.job(Status::finished, {cue(1, 2)});
    t.job(Status::waiting, {cue(1, 2)});
    EXPECT_EQ(t.view->readyItems().size(), 1u);
    EXPECT_EQ(t.view->startTitle(), "Burn In Subtitles");
    t.job(Status::waiting, {cue(3, 4)});
    EXPECT_EQ(t.view->startTitle(), "Burn In 2 Videos");
    ASSERT_TRUE(t.view->previewItem());
    EXPECT_EQ(t.view->previewItem()->id, done) << "a finished job with lines stays the preview source";
    EXPECT_EQ(t.view->editPanel()->itemID(), done);
    // Only the preview source's row carries the badge.
    std::vector<bool> badges;
    // The view is never shown here, so isVisible() would be false for every badge. isVisibleTo(r)
    // asks whether the badge would show if its row did, which is the state under test. The second
    // row, the finished job's, is the one expected to answer true.
    for (BurnInRow* r : t.view->rows()) badges.push_back(r->previewBadge()->isVisibleTo(r));
    EXPECT_EQ(badges, (std::vector<bool>{false, true, false, false}));
    (void)none;

    // Starting also depends on ffmpeg having been found, so the start button is checked after the
    // toolchain has a runtime, not straight after the jobs are added.
    t.toolchain.resolveIfNeeded();
    ASSERT_TRUE(enctest::waitFor([&] { return t.toolchain.runtime().has_value(); }, 30));
    EXPECT_TRUE(t.view->canStart());
    EXPECT_TRUE(t.view->startButton()->isEnabled());
    EXPECT_TRUE(t.view->clearFinishedButton()->isEnabled()) << "one job has ended";
}

TEST(BurnInTool, TheExactFrameLiesInTheSelectedCue) {
    struct Case {
        std::vector<SubtitleCue> cues;
        int index;
        double duration, expected;
    };
    // A cue gives its middle: 2 to 4 gives 3. A cue of no length gives a moment just after its
    // start, 5.1 for 5. A time past the video's end is pulled back to 0.05 before it: the middle 5
    // in a video of 3 becomes 2.95, and with a duration of 0.02 the result stops at 0, not below.
    // A duration of 0 sets no upper limit. An index outside the list takes the nearest cue: 12 of
    // five cues takes the last, 4 to 6, giving 5, and -3 takes the first.
    const Case cases[] = {
        {{cue(2, 4)}, 0, 10, 3},   {{cue(5, 5)}, 0, 10, 5.1},  {{cue(4, 6)}, 0, 3, 2.95},
        {{cue(0, 1), cue(1, 2), cue(2, 3), cue(3, 4), cue(4, 6)}, 12, 0, 5},
        {{cue(2, 4), cue(8, 9)}, -3, 10, 3}, {{cue(0.1, 0.2)}, 0, 0.02, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(BurnInView::exactFrameTime(c.cues, c.index, c.duration), c.expected) << c.index;

    Tool t;
    t.view->requestExactFrame();
    EXPECT_EQ(t.cancels, 1) << "no preview source: the renderer is cleared";
    t.job(Status::waiting, {cue(2, 4), cue(6, 8)}, info(30));
    // Index 1 is the cue from 6 to 8, hence the time 7 below. The count of one request also shows
    // that choosing a cue asks for nothing by itself in this mode. The request carries both cues
    // of the job, not just the chosen one.
    t.view->setCueIndex(1);
    t.view->requestExactFrame();
    ASSERT_EQ(t.requests.size(), 1u);
    EXPECT_DOUBLE_EQ(t.requests[0].timeSeconds, 7);
    EXPECT_EQ(t.requests[0].cues.size(), 2u);
    EXPECT_EQ(t.requests[0].style, t.queue->burnInStyle());
}

TEST(BurnInTool, CueEditsRenderOnceAfterTheLastAndOnlyInExactFrameMode) {
    Tool t;
    const platform::Uuid id = t.job(Status::waiting, {cue(2, 4)}, info(30));
    // The edit goes through the queue, not the view, so the view has to learn of it from the
    // queue's own change notice, as it does for edits made elsewhere.
    const auto edit = [&](double end) {
        t.queue->editBurnInDocument(id, [end](SubtitleDocumentModel& d) { d.cues[0].end = end; });
    };
    edit(5);
    edit(6);
    // Proving that nothing happens needs a wait longer than the re-render delay. If that delay is
    // ever raised to 800 ms or more, this check and the one after the burst would pass without
    // proving anything.
    QTest::qWait(800);
    EXPECT_TRUE(t.requests.empty()) << "playback mode renders nothing";

    t.view->setPreviewMode(BurnInPreviewMode::exactFrame);
    ASSERT_EQ(t.requests.size(), 1u) << "switching to the exact frame asks at once";
    EXPECT_EQ(t.store.value("burnInPreviewMode").toString(), "exactFrame");
    edit(7);
    edit(8);
    edit(9);
    // This holds because no events are processed between the edits and the check, so a delayed
    // request cannot have fired yet.
    EXPECT_EQ(t.requests.size(), 1u) << "not at once";
    ASSERT_TRUE(enctest::waitFor([&] { return t.requests.size() == 2; }, 10));
    // The wait above ends as soon as the second request arrives; this further wait would catch a
    // third one from the same burst.
    QTest::qWait(800);
    EXPECT_EQ(t.requests.size(), 2u) << "a burst renders once";
    // The last edit set the end to 9, so the cue runs from 2 to 9 and its middle is 5.5. A request
    // made from an earlier edit of the burst would give 4.5 or 5.
    EXPECT_DOUBLE_EQ(t.requests.back().timeSeconds, 5.5);
}

TEST(BurnInTool, TheFirstStartTakesTheCataloguesDefaultFontAndStoresTheStyle) {
    {
        // The Tool lives in its own block so that it is gone before the next one opens the same
        // scratch folder and settings file.
        Tool t;
        t.view->appear();
        ASSERT_TRUE(enctest::waitFor([&] { return !t.fonts.isLoading(); }, 10));
        // The catalogue's end of loading may reach the view as a queued event, so the loop is run
        // once more before the style is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(t.queue->burnInStyle().fontName, "Noto Sans CJK SC");
        EXPECT_TRUE(hasStoredBurnInStyle(t.store));
        EXPECT_EQ(t.queue->burnInFontURL(), fs::path("/fonts/noto.ttc"));
    }
    {
        // A restored style whose font is installed keeps it.
        Tool t;
        BurnInStyle style = t.queue->burnInStyle();
        style.fontName = "Zeta Sans";
        // The style is both stored and set on the queue, as after a restart: the stored copy tells
        // the view that this is not a first start, and the queue's copy is the one that must keep
        // its font.
        storeBurnInStyle(t.store, "burnInStyle", style);
        t.queue->setBurnInStyle(style);
        t.view->appear();
        ASSERT_TRUE(enctest::waitFor([&] { return !t.fonts.isLoading(); }, 10));
        QCoreApplication::processEvents();
        EXPECT_EQ(t.queue->burnInStyle().fontName, "Zeta Sans");
    }
}

TEST(BurnInTool, TheSoftTrackIsStoredAndShownInTheCommand) {
    Tool t;
    t.job(Status::waiting, {cue(1, 2)}, info(10));
    // The toggle is the single input here; the queue's flag, the stored choice and the command
    // shown must all follow from it.
    t.view->softTrackToggle()->setChecked(true);
    EXPECT_TRUE(t.queue->attachSoftSubtitleTrack());
    EXPECT_TRUE(t.store.value("burnInSoftTrack").toBool());
    auto command = t.view->previewCommand();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->softSubtitlePath, "soft.srt");
    // The job's input is a full path inside the scratch folder, yet the command shown carries the
    // bare file name; the soft track and the ASS file have fixed short names too.
    EXPECT_EQ(command->inputPath, "clip0.mp4");
    EXPECT_EQ(command->burnIn->assFileName, "subtitle.ass");
    EXPECT_NE(t.view->commandPreview()->commandLine().find("subtitles="), std::string::npos);
}

TEST(BurnInTool, TheCommandPreviewShowsTheNamedJobAfterAPlainFfmpeg) {
    // The queue here has a real ffmpeg: the line still starts with the bare word and follows
    // the toggle, the settings and the job's file names.
    struct Case {
        const char* what;
        bool softTrack;
        bool fastStart;
    };
    const Case cases[] = {
        {"soft track off", false, true},
        {"soft track on", true, true},
        {"soft track on, no fast start", true, false},
    };
    for (const Case& c : cases) {
        Tool t;
        t.job(Status::waiting, {cue(1, 2)}, info(10));
        t.view->softTrackToggle()->setChecked(c.softTrack);
        VideoEncodeSettings settings = t.queue->settings();
        settings.fastStart = c.fastStart;
        t.queue->setSettings(settings);
        QCoreApplication::processEvents();
        const auto command = t.view->previewCommand();
        ASSERT_TRUE(command) << c.what;
        const std::string line = t.view->commandPreview()->commandLine();
        // The exact comparison ties the text to previewCommand(), but both sides would share a
        // mistake in the arguments. The checks after it therefore look for each expected part in
        // the line itself.
        EXPECT_EQ(line, (CommandLine{"ffmpeg", FFmpegArgumentBuilder::arguments(*command), std::nullopt}.text()))
            << c.what;
        // rfind with position 0 can match at the very start alone, so this reads as "starts with".
        // It fails if the path of the resolved ffmpeg is put in place of the bare word.
        EXPECT_EQ(line.rfind("ffmpeg -hide_banner ", 0), 0u) << c.what << ": " << line;
        EXPECT_EQ(line.find("soft.srt") != std::string::npos, c.softTrack) << c.what << ": " << line;
        EXPECT_EQ(line.find("+faststart") != std::string::npos, c.fastStart) << c.what << ": " << line;
        EXPECT_NE(line.find("file:clip0.mp4"), std::string::npos) << c.what << ": " << line;
        EXPECT_EQ(line.find(t.folder.string()), std::string::npos) << c.what << ": file names only";
    }
}

TEST(BurnInTool, RowsShowTheirSubtitleFileSizeProgressAndActions) {
    Tool t;
    const platform::Uuid noLines = t.job(Status::waiting, {});
    t.job(Status::finished, {cue(1, 2), cue(3, 4)}, info(10));
    std::vector<BurnInRow*> rows = t.view->rows();
    ASSERT_EQ(rows.size(), 2u);
    // The first job waits with no lines and no media facts, the second has finished with both, so
    // between them the two rows cover both sides of most checks. Visibility is asked relative to
    // the row, since the tool's window is not shown.
    EXPECT_TRUE(rows[0]->missingLabel()->isVisibleTo(rows[0]));
    EXPECT_TRUE(rows[0]->chooseButton()->isVisibleTo(rows[0]));
    EXPECT_FALSE(rows[0]->mediaLabel()->isVisibleTo(rows[0])) << "no media facts yet";
    EXPECT_TRUE(rows[0]->cancelButton()->isVisibleTo(rows[0]));
    EXPECT_TRUE(rows[0]->removeButton()->isVisibleTo(rows[0]));
    EXPECT_FALSE(rows[0]->revealButton()->isVisibleTo(rows[0]));
    EXPECT_EQ(rows[1]->lineCount()->text().toStdString(), "· 2 lines");
    EXPECT_EQ(rows[1]->mediaLabel()->text().toStdString(), "1280×720 · 1.2 MB");
    EXPECT_TRUE(rows[1]->revealButton()->isVisibleTo(rows[1]));
    EXPECT_FALSE(rows[1]->cancelButton()->isVisibleTo(rows[1]));
    EXPECT_FALSE(rows[1]->outputLabel()->isVisibleTo(rows[1])) << "finished without a size: no output line";
    EncodeItem finished = t.queue->items()[1];
    // An output size of zero is not the same as none: with no size the output line is hidden, as
    // checked above, while zero shows the line with a dash for the size. The changed copy goes
    // straight to the row, and the queue's own item stays as it was.
    finished.outputBytes = 0;
    rows[1]->setItem(finished, true);
    EXPECT_EQ(rows[1]->outputLabel()->text().toStdString(), "→ clip1_sub.mp4 · —");
    EXPECT_FALSE(BurnInIntake::hasSubtitleLines(*t.queue->item(noLines)));
    EXPECT_FALSE(t.view->fileListHeader()->dropHint()->isVisibleTo(t.view->fileListHeader())) << "not empty";
    // The figures are chosen to need rounding: 0.426 becomes 43%, not 42%, and a speed of 2.34 is
    // cut to one decimal, 2.3.
    EXPECT_EQ(BurnInView::runningSummary([] {
                  EncodeItem i;
                  i.progress = 0.426;
                  i.speed = 2.34;
                  i.etaSeconds = 12;
                  return i;
              }()),
              "43% · 2.3× · 12 s left");
}

TEST(BurnInTool, TheSubtitleLineMarksAMissingFileWithAnOrangeCircle) {
    // The mark a row shows, against the symbol drawn alone in the tone it should have.
    const auto drawn = [](const char* symbol, bool orange) {
        QLabel label;
        if (orange) keepToneInk(&label, QColor(0xf0, 0x8a, 0x00));
        else keepSecondaryInk(&label, 0.6);
        keepSymbol(&label, symbol, 12);
        return label.pixmap().toImage();
    };
    // The most opaque pixel of a mark: red well above blue is orange, grey is not.
    const auto orangeInk = [](const QImage& image) {
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha()) best = c;
        return best.alpha() > 0 && best.red() > best.blue() + 60;
    };
    struct Case {
        const char* what;
        std::vector<SubtitleCue> cues;
        const char* symbol;
        bool orange;
    };
    const Case cases[] = {
        {"no lines", {}, "exclamationmark.circle", true},
        {"lines", {cue(1, 2)}, "captions.bubble", false},
    };
    for (const Case& c : cases) {
        Tool t;
        t.job(Status::waiting, c.cues);
        ASSERT_EQ(t.view->rows().size(), 1u) << c.what;
        const QImage shown = t.view->rows().front()->subtitleIcon()->pixmap().toImage();
        ASSERT_FALSE(shown.isNull()) << c.what;
        EXPECT_EQ(shown, drawn(c.symbol, c.orange)) << c.what;
        // Equal images alone would not show that the colour is right, since the helpers draw both;
        // this checks the ink itself.
        EXPECT_EQ(orangeInk(shown), c.orange) << c.what;
    }
}

TEST(BurnInTool, TheHeaderShowsAsMuchOfItsHintAsFits) {
    mediatest::app();
    int clicks = 0;
    BurnInFileListHeader header(true, [&] { ++clicks; });
    const auto resize = [&](int width) {
        header.resize(width, 40);
        QCoreApplication::processEvents();
    };
    // The header must be on screen before it is resized: Qt holds back a hidden widget's resize
    // event until it is shown, and isVisible() is false until then.
    header.show();
    resize(900);
    EXPECT_TRUE(header.dropHint()->isVisible());
    EXPECT_TRUE(header.pairingHint()->isVisible());
    // The width is added up from the parts' own size hints, so it suits any font: room for the
    // title, the button and the drop hint, with 60 for margins and gaps, but not for the pairing
    // hint. The pairing hint therefore gives way first.
    resize(header.titleLabel()->sizeHint().width() + header.addFilesButton()->sizeHint().width() +
           header.dropHint()->sizeHint().width() + 60);
    EXPECT_TRUE(header.dropHint()->isVisible());
    EXPECT_FALSE(header.pairingHint()->isVisible());
    resize(200);
    EXPECT_FALSE(header.dropHint()->isVisible());
    // With files in the list the hint stays away even at 900, a width at which it was visible
    // before, so this is not a matter of space.
    header.setEmpty(false);
    resize(900);
    EXPECT_FALSE(header.dropHint()->isVisible());
    header.addFilesButton()->click();
    EXPECT_EQ(clicks, 1);
}

// The style tab keeps every row of its form at its full height in a short window and scrolls
// to the rest, instead of squeezing the rows onto each other.
TEST(BurnInTool, TheStyleTabScrollsRatherThanSqueezingItsRows) {
    std::vector<QLabel*> rows;
    // The labels belong to the form, and `rows` merely points at them. It is declared before the
    // Tool because the callback fills it while the view is being built.
    Tool t([&rows](QWidget* parent, EncodeQueue&, MarginGuideFlash&) -> QWidget* {
        auto* form = new QWidget(parent);
        auto* column = new QVBoxLayout(form);
        for (int i = 0; i < 30; ++i) {
            auto* row = new QLabel(QStringLiteral("Row %1").arg(i), form);
            // An explicit minimum replaces the label's own minimum hint, so a layout short of
            // space may press the row down to 4 pixels. Without it the labels would resist
            // squeezing by themselves and the height check would prove little.
            row->setMinimumHeight(4);  // a row that would give way
            column->addWidget(row);
            rows.push_back(row);
        }
        return form;
    });
    t.view->resize(1000, 600);
    // Showing the view and running the events gives the layout real heights; before that neither
    // the rows nor the scroll bar's range would mean anything.
    t.view->show();
    QCoreApplication::processEvents();
    auto* tabs = t.view->findChild<QTabWidget*>("burnInSideTabs");
    ASSERT_TRUE(tabs);
    auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(0));
    ASSERT_TRUE(scroll) << "the style tab is a scrolling column";
    for (QLabel* row : rows) EXPECT_GE(row->height(), row->sizeHint().height()) << row->text().toStdString();
    // A maximum above 0 means that the column is taller than the visible part. Were all 30 rows to
    // fit, the height check above would pass without any scrolling.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rest is reached by scrolling";
}

namespace {

// An ASS file of two lines with `first` and `second` as their text and style.
std::string assSource(const std::string& first, const std::string& second, const std::string& secondStyle = "Default") {
    // Both styles are declared in every file, used or not, so the plain case also shows that an
    // unused second style is not reported. The texts go in as they are: a caller writes \\N for
    // the ASS line break, as a real newline would end the Dialogue line.
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
           "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
           "MarginR, MarginV, Encoding\n"
           "Style: Default,Arial,56,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,3,0,2,10,10,40,1\n"
           "Style: Sign,Arial,40,&H0000FFFF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,2,0,8,10,10,40,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,," + first + "\n"
           "Dialogue: 0,0:00:03.00,0:00:04.00," + secondStyle + ",,0,0,0,," + second + "\n";
}

}  // namespace

// A styled ASS source burns in the page's one style: the tool says in one line what is left out,
// and says nothing for a source without styling of its own.
TEST(BurnInTool, AStyledSourceSaysWhatBurningLeavesOut) {
    struct Case {
        const char* name;
        std::string text;
        SubtitleFormat format;
        BurnInSourceStyling expected;
        const char* leftOut;  // the English line's list, or none
    };
    // The three flags stand for inline overrides, positions and other styles. Braces without a
    // backslash are a comment and count for nothing, nor does a \N line break. \pos and \move
    // count as positions without also counting as overrides, while \an8 beside \pos sets both
    // flags. The same override tag in an SRT file is not reported, since the note concerns ASS
    // sources.
    const Case cases[] = {
        {"plain", assSource("Hello", "World"), SubtitleFormat::ass, {}, nullptr},
        {"comment", assSource("{a note for the typesetter}Hello", "World"), SubtitleFormat::ass, {}, nullptr},
        {"line break", assSource("Hello\\Nthere", "World"), SubtitleFormat::ass, {}, nullptr},
        {"override", assSource("{\\i1}Hello{\\i0}", "World"), SubtitleFormat::ass, {true, false, false},
         "inline overrides"},
        {"pos", assSource("{\\pos(960,100)}Hello", "World"), SubtitleFormat::ass, {false, true, false},
         "\\pos positions"},
        {"move", assSource("{\\move(0,0,960,100)}Hello", "World"), SubtitleFormat::ass, {false, true, false},
         "\\pos positions"},
        {"two styles", assSource("Hello", "EXIT", "Sign"), SubtitleFormat::ass, {false, false, true}, "other styles"},
        {"all", assSource("{\\an8\\pos(960,100)}Hello", "EXIT", "Sign"), SubtitleFormat::ass, {true, true, true},
         "inline overrides, \\pos positions and other styles"},
        {"srt", "1\n00:00:01,000 --> 00:00:02,000\n{\\i1}Hello{\\i0}\n", SubtitleFormat::srt, {}, nullptr},
    };
    Tool t;
    for (const Case& c : cases) {
        const SubtitleDocumentModel document = SubtitleParser::parse(c.text, c.format, c.name);
        ASSERT_FALSE(document.cues.empty()) << c.name;
        const BurnInSourceStyling styling = BurnInSourceStyling::of(document);
        EXPECT_EQ(styling, c.expected) << c.name;
        EXPECT_EQ(styling.englishNote(),
                  c.leftOut ? std::string("Burning keeps the text and timing of this file's lines in the page's style; its ") +
                                  c.leftOut + " are left out."
                            : std::string())
            << c.name;
        // The tool shows the line of the job it previews.
        t.queue->cancelAll();
        t.queue->clearCompleted();
        while (!t.queue->items().empty()) t.queue->remove(t.queue->items().front().id);
        const platform::Uuid id = t.job(Status::waiting, {cue(1, 2)});
        // The job starts with a plain cue and its document is swapped afterwards, so the note must
        // follow a change to an existing job and not just the arrival of a new one.
        BurnInRequest request = *t.queue->item(id)->burnIn;
        request.document = document;
        t.queue->setBurnIn(request, id);
        QCoreApplication::processEvents();
        EXPECT_EQ(t.view->stylingNote()->isVisibleTo(t.view.get()), c.leftOut != nullptr) << c.name;
        // The label is compared with note() and not with englishNote(), so the check does not
        // depend on the language the tool runs in.
        EXPECT_EQ(t.view->stylingNote()->text().toStdString(), styling.note()) << c.name;
    }
}

// The tool takes every hand-off as it is announced, shown or not, subtitle files alone too: a
// later launch's file replaces the one the stand-alone editor shows.
TEST(BurnInTool, TakesEveryHandOffWhenItIsAnnounced) {
    Tool t;
    ASSERT_FALSE(t.view->isVisible());
    // Each file is written by a temporary stream that closes at the end of its statement, so its
    // contents are on disk before the hand-off announces it.
    const fs::path a = t.folder / "a.srt";
    const fs::path b = t.folder / "b.srt";
    { std::ofstream(a) << "1\n00:00:01,000 --> 00:00:02,000\nFirst file\n"; }
    { std::ofstream(b) << "1\n00:00:01,000 --> 00:00:02,000\nSecond file\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n"; }
    t.handoff.append({}, {a});
    ASSERT_TRUE(enctest::waitFor([&] { return t.standalone.url() == a; }, 30)) << "subtitles alone are taken";
    EXPECT_TRUE(t.handoff.pendingSubtitles().empty());
    t.handoff.append({}, {b});
    ASSERT_TRUE(enctest::waitFor([&] { return t.standalone.url() == b; }, 30)) << "and a later hand-off too";
    ASSERT_TRUE(t.standalone.document());
    // The second file has two lines and the first has one, so the count shows that the document
    // was replaced along with its path.
    EXPECT_EQ(t.standalone.document()->cues.size(), 2u);
    EXPECT_EQ(t.view->editPanel()->fileURL(), b);
    // Videos and subtitles of one hand-off arrive as one set: the file pairs with its video.
    const fs::path video = t.folder / "clip.mp4";
    const fs::path subtitles = t.folder / "clip.srt";
    { std::ofstream(subtitles) << "1\n00:00:01,000 --> 00:00:02,000\nPaired\n"; }
    t.handoff.append({video}, {subtitles});
    ASSERT_TRUE(enctest::waitFor([&] {
        // The item is looked up afresh on each poll, because the queue may be empty at first and a
        // pointer kept from an earlier poll might not survive a change to the list.
        const EncodeItem* item = t.queue->items().empty() ? nullptr : &t.queue->items().front();
        return item && item->burnIn && item->burnIn->subtitleURL == subtitles;
    }, 30)) << "the subtitle file joins its video's job";
    EXPECT_EQ(t.standalone.url(), b) << "the stand-alone file stays";
}

// Expanding the preview lays a second pane over the whole tool, with its expanded controls,
// while the normal pane stays on screen under it; its own button, or Esc, takes it away.
TEST(BurnInTool, TheExpandedPreviewIsASecondPaneOverTheWholeTool) {
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-burnin-expand");
    auto queue = enctest::makeQueue("_sub");
    MediaToolchain toolchain{[] { return enctest::systemLookup(); }};
    BurnInHandoff handoff;
    StandaloneSubtitleStore standalone;
    FontCatalogStore fonts{[] { return std::vector<SubtitleFont>{}; }};
    QSettings store{QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat};
    BurnInPreviewRenderer renderer;
    BurnInView::Services s;
    s.queue = queue.get();
    s.toolchain = &toolchain;
    s.handoff = &handoff;
    s.standalone = &standalone;
    s.fontCatalog = &fonts;
    s.store = &store;
    s.renderer = &renderer;
    BurnInView view(std::move(s));
    view.resize(1100, 760);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_NE(view.previewArea(), nullptr);
    EXPECT_FALSE(view.previewArea()->isExpanded());
    EXPECT_EQ(view.expandedPreviewArea(), nullptr);

    struct Step {
        const char* name;
        std::function<void()> act;
        bool expanded;
    };
    // The order matters: the second and fourth steps use the expanded pane, which exists only
    // after the step before them has opened it. Each step fetches its pane when it runs, since a
    // closed pane is gone and the next expansion gives another.
    const std::vector<Step> steps = {
        {"the pane's expand button", [&] { view.previewArea()->expandButton()->click(); }, true},
        {"the expanded pane's button", [&] { view.expandedPreviewArea()->expandButton()->click(); }, false},
        {"the pane's expand button again", [&] { view.previewArea()->expandButton()->click(); }, true},
        {"Esc", [&] { QTest::keyClick(view.expandedPreviewArea(), Qt::Key_Escape); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(view.isPreviewExpanded(), step.expanded);
        EXPECT_TRUE(view.previewArea()->isVisible()) << "the normal pane stays on screen";
        BurnInPreviewArea* over = view.expandedPreviewArea();
        // This must be an ASSERT: it ends the test when a pane is missing, where a mere EXPECT
        // would let the next step call through a null pointer.
        ASSERT_EQ(over != nullptr, step.expanded);
        if (!over) continue;
        EXPECT_TRUE(over->isExpanded());
        EXPECT_TRUE(over->isVisible());
        EXPECT_EQ(over->geometry(), view.rect());
        view.resize(1200, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(over->geometry(), view.rect()) << "it follows the tool's size";
        BurnInStyle style = queue->burnInStyle();
        // Changing the size makes the new style differ from the one the pane was opened with, so
        // the comparison cannot pass on a stale copy.
        style.fontSize += 4;
        queue->setBurnInStyle(style);
        QCoreApplication::processEvents();
        EXPECT_EQ(over->style(), queue->burnInStyle()) << "both panes preview the same style";
        view.setPreviewMode(BurnInPreviewMode::exactFrame);
        EXPECT_EQ(over->mode(), BurnInPreviewMode::exactFrame);
        // Going back to playback also leaves the next expansion starting from that mode, so its
        // switch to the exact frame is again a real change.
        view.setPreviewMode(BurnInPreviewMode::playback);
        EXPECT_EQ(over->mode(), BurnInPreviewMode::playback);
    }
}

// On X11 the files of a drag live in the program that drags them; one that quits as soon as it
// has sent the drop leaves a drop whose data reads empty. The files read when the drag came in
// reach the tool all the same: they are the drag's, fixed as it began, as a pasteboard keeps them,
// and the drop's own data is not asked for again (from a program that has gone, that read waits
// for the selection's time-out with the window frozen).
TEST(BurnInTool, FilesDroppedByAProgramThatQuitAtOnceAreTakenIn) {
    struct Case {
        const char* what;
        std::vector<const char*> entered;  // what the drag held when it came in
        std::vector<const char*> dropped;  // what the drop's data still reads
        bool left;                         // the drag left the tool before a drop came
        std::size_t queued;
    };
    // The first case queues one job from two files, as the subtitle file joins its video. The
    // second has nothing left to read at the drop, yet both videos arrive. The third tells the two
    // sources apart: d.mp4 must be queued, not e.mp4. In the last, leaving must make the tool
    // forget f.mp4, so the empty drop adds nothing.
    const std::vector<Case> cases = {
        {"the program stays", {"a.mp4", "a.srt"}, {"a.mp4", "a.srt"}, false, 1},
        {"the program quit", {"b.mp4", "c.mov"}, {}, false, 2},
        {"the drop reads other files: the drag's as it came in count", {"d.mp4"}, {"e.mp4"}, false, 1},
        {"the drag left, then an empty drop came", {"f.mp4"}, {}, true, 0},
    };
    for (const Case& c : cases) {
        Tool t;
        auto mime = [&](const std::vector<const char*>& names) {
            auto data = std::make_unique<QMimeData>();
            QList<QUrl> urls;
            for (const char* n : names) urls.push_back(QUrl::fromLocalFile(QString::fromStdString((t.folder / n).string())));
            data->setUrls(urls);
            if (names.empty()) data->setData("text/uri-list", QByteArray());  // offered, yet nothing comes
            return data;
        };
        // The drag events keep bare pointers to this data, so both sets are held here until after
        // the drop has been handled.
        const auto entered = mime(c.entered);
        const auto dropped = mime(c.dropped);
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, entered.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t.view.get(), &enter);
        if (c.left) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(t.view.get(), &leave);
        }
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t.view.get(), &drop);
        // The intake may finish through queued events that queue further ones, so several rounds
        // are run before the jobs are counted.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(t.queue->items().size(), c.queued) << c.what;
        if (c.queued == 1) {
            EXPECT_EQ(t.queue->items()[0].inputURL.filename(), c.entered[0]) << c.what;
        }
        t.queue->cancelAll();
    }
}
