// The export panel: its names, choices and what it shows for a project and the one exporter.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/export/ExportSheetFixture.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/widgets/EncodeSettingsSections.h"
#include "Tavlen/export/ui/ExportSheetNaming.h"
#include "Tavlen/export/ui/ReplaceQuestion.h"
#include "Tavlen/export/ui/SubtitleExportViews.h"
#include "Tavlen/export/ui/VideoEditExportSheet.h"
#include "Tavlen/export/ui/VideoEditExportStatus.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "core/media/FileURL.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/blocks/FakeFileManager.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/widgets/InkOnGround.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QTransform>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tavlen;
using tavlen::testing::helpLine;
namespace fs = std::filesystem;

namespace {

// Sets only the address and the times, so these clips suit tests that never render them; no file
// has to exist at the address. The %20 in the default address matters: the title tests expect it
// decoded, as "Beach day".
EditClip clipAt(double start, double length, std::string url = "file:///media/Beach%20day.mp4") {
    EditClip c;
    c.sourceURL = std::move(url);
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

// One second of the real 320×240 movie with sound, probed as the import would.
EditClip realMovieClip() {
    // Unlike a plain clipAt() clip, this one points at a file that exists and can be rendered. The
    // size and the sound flag are filled in by hand and have to agree with the movie, because the
    // export test expects one video and one audio stream from it.
    EditClip clip = clipAt(0, 1, FileURL::fromPath(mediatest::fixtures().h264Audio));
    clip.info = MediaInfo{};
    clip.info.edit().displaySize = {320, 240};
    clip.info.edit().hasAudio = true;
    return clip;
}

// Each test gets a new scratch folder, settings file, exporter and project from the shared
// fixture, so a title or setting changed in one test does not reach the next. Sheets are made
// inside the test body and are gone before TearDown() resets the project and exporter they were
// given by reference.
class ExportSheet : public tavlen::testing::ExportSheetFixture {
protected:
    // Saves a picture of the panel when ORVIK_EXPORT_SHOTS names a folder.
    static void shot(QWidget& widget, const char* name) {
        const char* folder = std::getenv("ORVIK_EXPORT_SHOTS");
        if (!folder) return;
        // A few turns of the event loop let pending layout and paint work finish before the widget
        // is grabbed.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + ".png");
    }
};

}  // namespace

TEST(ExportSheetNames, TitlesBecomeCleanFileNames) {
    TimelineState empty;
    // The fallbacks in turn: a saved project gives its file name without the extension, an unsaved
    // one the name of a clip's source, and a timeline without clips gives "Timeline". The third
    // case shows that a clip on an audio track is enough when the main track is empty.
    EXPECT_EQ(ExportSheetNaming::defaultTitle(std::nullopt, empty), "Timeline");
    EXPECT_EQ(ExportSheetNaming::defaultTitle(fs::path("/p/My Trip.orvik"), empty), "My Trip");
    TimelineState audioOnly;
    EditLane lane;
    lane.clips = std::vector<EditClip>{clipAt(0, 2, "file:///m/voice%20note.m4a")};
    audioOnly.audioTracks = std::vector<EditLane>{lane};
    EXPECT_EQ(ExportSheetNaming::defaultTitle(std::nullopt, audioOnly), "voice note");

    const fs::path folder = "/exports";
    // Outer spaces go, a typed extension is not doubled, and both ":" and "/" turn into "-".
    // Without the last rule the "/" would make "my:film" a subfolder instead of a part of the
    // name.
    EXPECT_EQ(ExportSheetNaming::outputURL(folder, "  my:film/cut.mp4 ", false, "Trip"), folder / "my-film-cut.mp4");
    // The typed extension is recognised whatever its case and comes back in lower case, so
    // "Song.M4A" gives "Song.m4a" and not "Song.M4A.m4a".
    EXPECT_EQ(ExportSheetNaming::outputURL(folder, "Song.M4A", true, "Trip"), folder / "Song.m4a");
    // A title of spaces alone counts as no title, and the fallback name in the last argument is
    // used.
    EXPECT_EQ(ExportSheetNaming::outputURL(folder, "   ", false, "Trip"), folder / "Trip.mp4");
}

// The question is read in the box itself: a window manager cuts a narrow box's title bar down
// to "Repla... files?", so the title alone would leave the person guessing what is replaced.
TEST(ReplaceQuestion, TheQuestionHeadsTheBoxAndTheNamesFollow) {
    struct Case {
        QString title, message;
        bool replace;
    };
    const Case cases[] = {
        {QStringLiteral("Replace “Holiday.en.srt”?"),
         QStringLiteral("A file with this name is already in “wta”. Replacing it overwrites its contents."), true},
        {QStringLiteral("Replace 3 subtitle files?"),
         QStringLiteral("Holiday.en.srt\nHoliday.es.srt\nHoliday.es.vtt"), false},
    };
    tavlen::testing::ensureApplication();
    for (const Case& c : cases) {
        QString text, informative, windowTitle;
        // askToReplace() does not return until the box is answered, so the answer has to be queued
        // before the call. The zero timer fires inside the box's own event loop, when the box is
        // the active modal widget. The captured locals are still alive then, since the call is
        // still running.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            text = box->text();
            informative = box->informativeText();
            windowTitle = box->windowTitle();
            // The button is found by its label, so renaming "Replace" or "Cancel" would leave the
            // box open and the test waiting.
            for (QAbstractButton* button : box->buttons())
                if (button->text() == (c.replace ? QStringLiteral("Replace") : QStringLiteral("Cancel"))) button->click();
        });
        EXPECT_EQ(askToReplace(nullptr, c.title, c.message), c.replace) << c.title.toStdString();
        EXPECT_EQ(text, c.title);
        EXPECT_EQ(informative, c.message);
        EXPECT_EQ(windowTitle, c.title);
    }
}

TEST_F(ExportSheet, AnEmptyMainTrackCannotBeExported) {
    // No state is set, so the sheet sees the timeline of a new project. The title falls through to
    // "Timeline", the last fallback, and Export stays disabled.
    VideoEditExportSheet sheet(*project_, *exporter_);
    sheet.show();
    auto* exportButton = sheet.findChild<QPushButton*>(QStringLiteral("export"));
    ASSERT_TRUE(exportButton);
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_EQ(sheet.findChild<QLineEdit*>(QStringLiteral("title"))->text(), QStringLiteral("Timeline"));
    shot(sheet, "export-sheet-empty");
}

TEST_F(ExportSheet, ACustomTitleIsRememberedForTheSameDocument) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
    project_->setState(state);
    {
        // The inner scope destroys the first sheet, so the title can reach the second one only
        // through the exporter's titleOverride, the one thing both sheets share here. A title that
        // is merely the default must leave the override unset.
        VideoEditExportSheet sheet(*project_, *exporter_);
        sheet.show();
        EXPECT_EQ(sheet.defaultTitle(), "Beach day");
        EXPECT_FALSE(exporter_->titleOverride);
        EXPECT_TRUE(sheet.findChild<QPushButton*>(QStringLiteral("export"))->isEnabled());
        sheet.setTitle(QStringLiteral("Summer"));
        ASSERT_TRUE(exporter_->titleOverride);
        EXPECT_EQ(sheet.outputURL(), dir_ / "out" / "Summer.mp4");
    }
    VideoEditExportSheet again(*project_, *exporter_);
    again.show();
    EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("title"))->text(), QStringLiteral("Summer"));
    // Typing the default title back in clears the override instead of storing a copy of the
    // default.
    again.setTitle(QString::fromStdString(again.defaultTitle()));
    EXPECT_FALSE(exporter_->titleOverride);
}

TEST_F(ExportSheet, AnExistingFileIsWarnedAboutAndConfirmed) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    cue.text = "Hello there, this is the way home.";
    state.subtitle = SubtitleDocumentModel({cue});
    project_->setState(state);
    // The file has to be there before the sheet is made, since the test expects the warning as
    // soon as the sheet is shown. Its name is the default title of the clip with .mp4 added.
    std::ofstream(dir_ / "out" / "Beach day.mp4") << "old";
    VideoEditExportSheet sheet(*project_, *exporter_);
    int asked = 0;
    // Stands in for the modal question, which would otherwise wait for a click. Returning false
    // plays the person who declines, and the counter shows whether the question was put at all.
    sheet.setConfirm([&](const QString& title, const QString& message) {
        ++asked;
        EXPECT_EQ(title, QStringLiteral("Replace “Beach day.mp4”?"));
        EXPECT_TRUE(message.contains(QStringLiteral("“out”")));
        return false;
    });
    sheet.setAdvancedExpanded(true);
    sheet.show();
    EXPECT_TRUE(sheet.showsReplaceWarning());
    auto* warning = sheet.findChild<SymbolCaption*>(QStringLiteral("replaceWarning"));
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->text(), QStringLiteral("“Beach day.mp4” is already in this folder. Exporting will replace it."));
    EXPECT_EQ(warning->symbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(warning->tone(), SymbolCaption::Tone::warning);
    auto* burnIn = sheet.findChild<SubtitleBurnInToggle*>();
    ASSERT_TRUE(burnIn);
    EXPECT_EQ(burnIn->statusText(), QStringLiteral("Burning the original track, with the Burn In tool's style."));
    auto* files = sheet.findChild<SubtitleFilesExport*>();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->languages().source, "en");
    shot(sheet, "export-sheet-advanced");
    EXPECT_FALSE(sheet.preparedTimeline().subtitleHidden);
    // subtitleOptions() gives access to the sheet's own options, and preparedTimeline() reads them
    // anew at each call, so no refresh is needed in between. Turning burn-in off hides both tracks
    // in the prepared timeline but does not remove the subtitle document.
    sheet.subtitleOptions().burnIn = false;
    EXPECT_TRUE(sheet.preparedTimeline().subtitleHidden);
    EXPECT_TRUE(sheet.preparedTimeline().translationHidden);
    EXPECT_TRUE(sheet.preparedTimeline().subtitle);  // the files still have their document
    // The question comes before the exporter starts, so declining it leaves nothing running and
    // the old file as it was.
    sheet.requestExport();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(exporter_->isExporting());
    sheet.setAdvancedExpanded(false);
}

// Export started from the panel runs to a real file; the status view shows it with its report.
TEST_F(ExportSheet, ExportsThroughThePanelAndShowsTheResult) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    TimelineState state;
    state.mainClips = std::vector<EditClip>{realMovieClip()};
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    cue.text = "Burned line";
    state.subtitle = SubtitleDocumentModel({cue});
    project_->setState(state);
    VideoEditExportSheet sheet(*project_, *exporter_);
    // The runtime has to be set before the click: the export starts within the click itself, as
    // the isExporting() check right after it shows, with no turn of the event loop between.
    useInstalledFFmpeg(sheet);
    sheet.show();
    sheet.setTitle(QStringLiteral("Panel run"));
    sheet.findChild<QPushButton*>(QStringLiteral("export"))->click();
    ASSERT_TRUE(exporter_->isExporting());
    shot(sheet, "export-sheet-running");
    {
        // A second project with the same exporter, which runs one export at a time. Its sheet says
        // that it is waiting, disables Export and offers no Stop, because the running export
        // belongs to the other project.
        VideoEditProject other;
        VideoEditExportSheet waiting(other, *exporter_);
        waiting.show();
        EXPECT_FALSE(waiting.findChild<QLabel*>(QStringLiteral("waiting"))->isHidden());
        EXPECT_TRUE(waiting.findChild<QPushButton*>(QStringLiteral("stop"))->isHidden());
        EXPECT_FALSE(waiting.findChild<QPushButton*>(QStringLiteral("export"))->isEnabled());
        shot(waiting, "export-sheet-waiting");
    }
    // The sheet whose project is being exported swaps the Export button for Stop, where the
    // waiting sheet keeps a disabled Export.
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("stop"))->isHidden());
    EXPECT_TRUE(sheet.findChild<QPushButton*>(QStringLiteral("export"))->isHidden());
    waitForTheExport();
    // The streamed message is evaluated only when the assertion fails, which is just when
    // errorMessage() holds a value, so dereferencing it here is sound.
    ASSERT_FALSE(exporter_->errorMessage()) << *exporter_->errorMessage();
    const fs::path output = dir_ / "out" / "Panel run.mp4";
    ASSERT_EQ(exporter_->finishedURL(), output);
    // Reads the finished file back with ffprobe instead of relying on the exporter's word. Exactly
    // two streams are expected, video first and sound second: the burned subtitle is part of the
    // picture and adds no stream of its own.
    const auto probe = nlohmann::json::parse(
        mediatest::runTool({"ffprobe", "-v", "error", "-show_streams", "-of", "json", output.string()}).out);
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");

    auto* status = sheet.findChild<VideoEditExportStatus*>();
    ASSERT_TRUE(status);
    // The sheet has heard of the end by itself: the test calls no refresh between the wait and
    // these checks.
    EXPECT_FALSE(status->findChild<QWidget*>(QStringLiteral("finishedRow"))->isHidden());
    EXPECT_FALSE(status->findChild<QLabel*>(QStringLiteral("loudness"))->isHidden());
    EXPECT_TRUE(status->findChild<QLabel*>(QStringLiteral("loudness"))->text().startsWith(QStringLiteral("Loudness ")));
    EXPECT_FALSE(sheet.showsReplaceWarning());  // the file just written
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("export"))->isHidden());
    shot(sheet, "export-sheet-finished");

    // The finished export stays told after an edit of the timeline, here and in a reopened sheet:
    // the file was written and is where the row says.
    TimelineState edited = project_->state();
    // state() was copied into a local, so nothing changes in the project until setState(). Cutting
    // the clip from 1 s to 0.5 s makes the timeline differ from the exported file, which is the
    // condition the checks below need.
    edited.mainClips.edit(0).sourceDuration = 0.5;
    project_->setState(edited);
    EXPECT_FALSE(status->findChild<QWidget*>(QStringLiteral("finishedRow"))->isHidden());
    EXPECT_FALSE(status->findChild<QLabel*>(QStringLiteral("loudness"))->isHidden());
    // A new sheet has seen nothing of the export, so what it shows of the result has to come from
    // the exporter.
    VideoEditExportSheet reopened(*project_, *exporter_);
    reopened.show();
    EXPECT_FALSE(reopened.findChild<QWidget*>(QStringLiteral("finishedRow"))->isHidden());
    EXPECT_FALSE(reopened.findChild<QLabel*>(QStringLiteral("loudness"))->isHidden());
}

// Show in Folder of a finished export has the file manager show that file, selected, as the
// clip menu's does.
TEST_F(ExportSheet, ShowInFolderSelectsTheExportedFile) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("dbus-daemon");
    // The fake file manager has to be on the bus before the button is clicked; it keeps a list of
    // the files it was asked to show. The name keeps this bus apart from those of other tests.
    tavlen::testing::FileManagerBus bus("exportFileManager");
    ASSERT_TRUE(bus.start());
    TimelineState state;
    state.mainClips = std::vector<EditClip>{realMovieClip()};
    project_->setState(state);
    VideoEditExportSheet sheet(*project_, *exporter_);
    useInstalledFFmpeg(sheet);
    sheet.show();
    sheet.setTitle(QStringLiteral("Shown run"));
    sheet.findChild<QPushButton*>(QStringLiteral("export"))->click();
    waitForTheExport();
    ASSERT_FALSE(exporter_->errorMessage()) << *exporter_->errorMessage();
    const fs::path output = dir_ / "out" / "Shown run.mp4";
    ASSERT_EQ(exporter_->finishedURL(), output);

    auto* reveal = sheet.findChild<QPushButton*>(QStringLiteral("reveal"));
    ASSERT_TRUE(reveal);
    ASSERT_TRUE(reveal->isVisible());
    reveal->click();
    // The request travels over D-Bus, so it can arrive after click() has returned; the wait runs
    // until the fake has received something.
    EXPECT_TRUE(tavlen::testing::waitUntil([&] { return !bus.fake.shown.isEmpty(); }));
    // Comparing whole lists also checks the count: one request, for the file itself and not for
    // its folder.
    EXPECT_EQ(bus.fake.shown, QStringList{QUrl::fromLocalFile(QString::fromStdString(output.string())).toString()});
}

TEST_F(ExportSheet, SelectedSoundAloneExportsAnAudioFile) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
    EditClip voice = clipAt(0, 2, "file:///m/voice.m4a");
    // The lane and the selection both refer to this clip. The lane takes a copy, and the copy
    // keeps the id, which is how the selection finds it on the timeline.
    voice.isAudioOnly = true;
    EditLane lane;
    lane.clips = std::vector<EditClip>{voice};
    state.audioTracks = std::vector<EditLane>{lane};
    project_->setState(state);
    EditSelection selection;
    selection.clipIDs = {voice.id};
    project_->setSelection(selection);
    // With a clip on the main track the whole timeline counts as video, even though only the sound
    // is selected. The selection has no effect until the sheet is told to export it alone.
    VideoEditExportSheet sheet(*project_, *exporter_);
    sheet.show();
    auto* note = sheet.findChild<QLabel*>(QStringLiteral("audioOnlyNote"));
    EXPECT_TRUE(note->isHidden());
    EXPECT_FALSE(sheet.isAudioOnlyExport());
    auto* encodeForm = sheet.findChild<EncodeSettingsSections*>();
    ASSERT_TRUE(encodeForm);
    EXPECT_EQ(encodeForm->pipeline(), EncodeSettingsSections::Pipeline::timeline);
    // Now only the voice clip counts, and it has no picture. One choice moves four things
    // together: the note appears, the encode form drops to its audio pipeline, the resolution list
    // goes, and the file name ends in .m4a.
    sheet.setSelectionOnly(true);
    EXPECT_TRUE(sheet.isAudioOnlyExport());
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(encodeForm->pipeline(), EncodeSettingsSections::Pipeline::timelineAudioOnly);
    EXPECT_FALSE(sheet.findChild<QComboBox*>(QStringLiteral("resolution"))->isVisible());
    EXPECT_EQ(sheet.outputURL().extension(), ".m4a");
    shot(sheet, "export-sheet-audio-selection");

    // The sheet was told to export the selection and nobody takes that back.
    // effectiveSelectionOnly() joins that choice with whether a selection exists, so losing the
    // selection brings the video export back.
    project_->setSelection({});  // the earlier choice has no effect without a selection
    EXPECT_FALSE(sheet.effectiveSelectionOnly());
    EXPECT_FALSE(sheet.isAudioOnlyExport());
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(encodeForm->pipeline(), EncodeSettingsSections::Pipeline::timeline);
}

TEST_F(ExportSheet, SubtitleFilesViewChecksConfirmsAndWrites) {
    TimelineState state;
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    cue.text = "What do you want to do with this?";
    state.subtitle = SubtitleDocumentModel({cue});
    SubtitleExportOptions options;
    // The view works on the caller's options by reference: a click on its check box shows up in
    // the local variable further down. The options therefore have to outlive the view, which the
    // order of these two declarations ensures.
    SubtitleFilesExport view(options);
    int asked = 0;
    bool replace = false;
    // The answer is captured by reference, so flipping the local later changes what the next
    // question gets without setting a new callback.
    view.setConfirm([&](const QString&, const QString&) {
        ++asked;
        return replace;
    });
    const fs::path folder = dir_ / "out";
    view.setTarget(state, folder, "Clip");
    view.show();
    auto* button = view.findChild<QPushButton*>(QStringLiteral("exportSubtitles"));
    // With no file checked there is nothing to write, so the button waits for the first choice.
    EXPECT_FALSE(button->isEnabled());
    auto* translated = view.findChild<QCheckBox*>(QStringLiteral("translation.srt"));
    EXPECT_FALSE(translated->isEnabled());  // no translation document
    view.findChild<QCheckBox*>(QStringLiteral("original.srt"))->click();
    EXPECT_TRUE(options.files.contains({SubtitleTrackChoice::original, SubtitleFormat::srt}));
    EXPECT_TRUE(button->isEnabled());

    // The name is built from the title, the language and the format: "Clip", "en" and "srt".
    const fs::path target = folder / "Clip.en.srt";
    std::ofstream(target) << "old";
    // The file appeared without the view's doing. Handing over the same target again makes the
    // view look at the folder once more, and the conflict line appears.
    view.setTarget(state, folder, "Clip");
    auto* conflict = view.findChild<QWidget*>(QStringLiteral("conflict"));
    EXPECT_FALSE(conflict->isHidden());
    button->click();  // cancelled
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view.writtenFiles().empty());
    replace = true;
    // This time the question is answered with yes, so the old file is replaced and reported in
    // writtenFiles().
    button->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(view.writtenFiles(), std::vector<fs::path>{target});
    EXPECT_TRUE(conflict->isHidden());  // just written by this view
    // The conflict line and the question follow different rules. The line keeps quiet about a file
    // this view wrote itself, but overwriting it still needs a yes each time.
    button->click();
    EXPECT_EQ(asked, 3);  // but it still asks again
    shot(view, "subtitle-files");
}

// The darkest ink of a caption's text, 0 black … 255 white, as drawn on the window.
int darkestInk(QWidget& label) {
    // Antialiased letters have many pale edge pixels, so the darkest pixel is the closest measure
    // of the ink itself. Every pixel of the image is read, which covers scaled screens too, where
    // it has more pixels than the widget has units. An empty image gives 255, as if nothing were
    // drawn.
    const QImage image = label.grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The subtitle views' status lines: secondary captions in the secondary ink, lighter than the
// primary text; every line's symbol from the one symbol table; the export button's help an
// instant tooltip.
TEST_F(ExportSheet, SubtitleViewsDrawTheirCaptionsInTheirTonesWithTheirSymbols) {
    TimelineState state;
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    cue.text = "What do you want to do with this?";
    state.subtitle = SubtitleDocumentModel({cue});
    // One options object serves both views, as in the sheet. It is declared before the window,
    // whose children the views are, so it is destroyed after them.
    SubtitleExportOptions options;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* burnIn = new SubtitleBurnInToggle(options, &window);
    auto* files = new SubtitleFilesExport(options, &window);
    layout->addWidget(burnIn);
    layout->addWidget(files);
    const fs::path folder = dir_ / "out";
    burnIn->setExportState(state);
    files->setTarget(state, folder, "Clip");
    window.resize(640, 320);
    window.show();
    // The conflict line needs both a checked format and a file in its way, hence the order: check
    // the box, create the file, then hand the target over again.
    files->findChild<QCheckBox*>(QStringLiteral("original.srt"))->click();
    std::ofstream(folder / "Clip.en.srt") << "old";
    files->setTarget(state, folder, "Clip");
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

    auto* status = burnIn->findChild<SymbolCaption*>(QStringLiteral("burnInStatus"));
    auto* note = files->findChild<SymbolCaption*>(QStringLiteral("savedNote"));
    auto* conflict = files->findChild<SymbolCaption*>(QStringLiteral("conflict"));
    ASSERT_TRUE(status && note && conflict);
    // The check box in the same window gives the yardstick for primary text. The captions are
    // measured against it and not against a fixed grey: with a primary of 20, a secondary caption
    // has to stay above 60.
    const int primary = darkestInk(*burnIn->findChild<QCheckBox*>(QStringLiteral("burnIn")));
    EXPECT_LT(primary, 80) << "the primary text is dark";
    EXPECT_GT(darkestInk(*status->textLabel()), primary + 40) << "a secondary caption is lighter";
    EXPECT_GT(darkestInk(*note->textLabel()), primary + 40);

    struct Line {
        const char* name;
        SymbolCaption* caption;
        const char* symbol;
        SymbolCaption::Tone tone;
    };
    // The file exists by now, so the click further down will raise the question; without this
    // answer a modal box would stop the test.
    files->setConfirm([](const QString&, const QString&) { return true; });
    const Line before[] = {
        {"burning", status, "captions.bubble", SymbolCaption::Tone::secondary},
        {"conflict", conflict, "exclamationmark.triangle.fill", SymbolCaption::Tone::warning},
    };
    // Checks a line from both ends: the caption names the expected symbol and tone, the symbol
    // table has an icon under that name, and the label inside really holds a picture. A failed
    // ASSERT leaves only this lambda, so the lines after it are still checked.
    auto check = [](const Line& line) {
        SCOPED_TRACE(line.name);
        EXPECT_FALSE(line.caption->isHidden());
        EXPECT_EQ(line.caption->symbol(), line.symbol);
        EXPECT_EQ(line.caption->tone(), line.tone);
        EXPECT_FALSE(SymbolIcon::icon(line.symbol).isNull()) << "the symbol table draws it";
        auto* drawn = line.caption->findChild<QLabel*>(QStringLiteral("symbol"));
        ASSERT_TRUE(drawn);
        EXPECT_FALSE(drawn->isHidden());
        EXPECT_FALSE(drawn->pixmap().isNull());
        EXPECT_FALSE(line.caption->text().startsWith(QStringLiteral("⚠"))) << "no stand-in character";
        EXPECT_FALSE(line.caption->text().startsWith(QStringLiteral("✔")));
    };
    for (const Line& line : before) check(line);

    auto* button = files->findChild<QPushButton*>(QStringLiteral("exportSubtitles"));
    EXPECT_EQ(helpLine(*button), QStringLiteral("Write the checked subtitle files into the export folder"));
    EXPECT_TRUE(button->toolTip().isEmpty()) << "the instant help, not the delayed tooltip";
    // Writing the file turns up a line of its own, with a check mark and in the secondary tone,
    // which names the file.
    button->click();
    auto* written = files->findChild<SymbolCaption*>(QStringLiteral("written"));
    ASSERT_TRUE(written);
    check({"written", written, "checkmark.circle.fill", SymbolCaption::Tone::secondary});
    EXPECT_EQ(written->text(), QStringLiteral("Clip.en.srt"));
    EXPECT_GT(darkestInk(*written->textLabel()), primary + 40);

    // Both tracks hidden: the warning with its own symbol.
    state.subtitleHidden = true;
    // The state has no translation, so hiding the original leaves nothing to burn. The same
    // caption then changes its symbol, tone and text, which shows that they are set anew with each
    // state and not only at the start.
    burnIn->setExportState(state);
    check({"hidden", status, "eye.slash", SymbolCaption::Tone::warning});
    EXPECT_EQ(status->text(), QStringLiteral("Every subtitle track is hidden — nothing will be burned."));
    shot(window, "subtitle-views");

    // The sheet's own secondary lines, the export folder among them, use the same ink.
    project_->setState(state);
    VideoEditExportSheet sheet(*project_, *exporter_);
    sheet.show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto* folderLabel = sheet.findChild<QLabel*>(QStringLiteral("folder"));
    ASSERT_TRUE(folderLabel);
    // The yardstick is still the check box from the other window, so the sheet and the subtitle
    // views are held to the same difference.
    EXPECT_GT(darkestInk(*folderLabel), primary + 40);
}

TEST_F(ExportSheet, RestoreDefaultsKeepsTheResolution) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
    project_->setState(state);
    VideoEditExportSheet sheet(*project_, *exporter_);
    sheet.setAdvancedExpanded(true);
    sheet.show();
    auto* resolution = sheet.findChild<QComboBox*>(QStringLiteral("resolution"));
    ASSERT_GE(resolution->count(), 2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the person.
    // The test emits it by hand; without it the sheet would not learn of the new resolution.
    resolution->setCurrentIndex(1);
    emit resolution->activated(1);  // 720p
    EXPECT_EQ(resolution->currentIndex(), 1);
    auto* restore = sheet.findChild<QPushButton*>(QStringLiteral("restoreDefaults"));
    EXPECT_FALSE(restore->isEnabled());  // the resolution is not an advanced setting
    // Moving the quality off its default (CRF 23) is what gives Restore Defaults something to do.
    sheet.findChild<QSlider*>(QStringLiteral("qualitySlider"))->setValue(18);
    EXPECT_TRUE(restore->isEnabled());
    // The label may be cut to fit its width, so the search goes through the full text and not the
    // shown one.
    EXPECT_NE(sheet.findChild<ElidedLabel*>(QStringLiteral("advancedSummary"))->fullText().indexOf("CRF 18"), -1);
    restore->click();
    // The exporter calls its advanced settings default although the resolution is still on the
    // second entry: the resolution counts neither in that test nor in the restore.
    EXPECT_TRUE(exporter_->advancedSettingsAreDefault());
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_EQ(resolution->currentIndex(), 1);
    sheet.setAdvancedExpanded(false);
}

// With Advanced open and a subtitle track the form is taller than the screen: the sheet keeps to
// the screen's available height, its form scrolls, Export and Close stay on the screen, and
// closing Advanced gives the height back. Under a window manager the frame counts too.
TEST_F(ExportSheet, FitsItsScreenAndShrinksWhenASectionCloses) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    cue.text = "A line to burn in";
    state.subtitle = SubtitleDocumentModel({cue});
    project_->setState(state);
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    auto* sheet = new VideoEditExportSheet(*project_, *exporter_, &owner);
    // The sheet is on the heap because close() at the end has to delete it. Should an ASSERT end
    // the test early, the owner window deletes it as its child.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAdvancedExpanded(true);
    // open() shows a window-modal dialog and returns at once, where exec() would block the test
    // here.
    sheet->open();
    // A window manager answers resizes and moves in its own time, so a single turn of the event
    // loop is not enough; the sheet gets 400 ms to find its final size.
    auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 400) tavlen::testing::turnEvents(20);
    };
    settle();
    ASSERT_TRUE(sheet->screen());
    const QRect room = sheet->screen()->availableGeometry();
    auto* body = sheet->findChild<QScrollArea*>(QStringLiteral("exportBody"));
    ASSERT_TRUE(body);
    // The height the sheet would need without scrolling: what the form asks for, plus all that
    // lies outside the scroll area. With a form of 1100, a sheet of 760 and a body of 600 that is
    // 1100 + 160 = 1260. If this fitted the screen, the checks below would prove nothing, so the
    // test stops there.
    const int unscrolled = body->widget()->sizeHint().height() + sheet->height() - body->height();
    ASSERT_GT(unscrolled, room.height()) << "the whole sheet fits this screen unscrolled";
    // frameGeometry() includes the title bar and borders, which height() leaves out.
    EXPECT_LE(sheet->frameGeometry().height(), room.height());
    EXPECT_TRUE(room.contains(sheet->frameGeometry())) << sheet->frameGeometry().y() << "+" << sheet->frameGeometry().height();
    EXPECT_GT(body->verticalScrollBar()->maximum(), 0);
    QPushButton* close = nullptr;
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Close")) close = button;
    // Both buttons lie outside the scrolled form. A Close button that was not found is still null
    // here and is caught by the ASSERT.
    for (QPushButton* button : {sheet->findChild<QPushButton*>(QStringLiteral("export")), close}) {
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(room.contains(onScreen)) << button->text().toStdString() << " at y " << onScreen.y();
    }
    // Under X11 the picture is taken of the whole root window, because QWidget::grab() shows
    // neither the frame nor where the sheet stands on the screen.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        const auto file = tavlen::testing::shotFolder("export-shots") / "export-sheet-fits-screen.png";
        mediatest::runTool({"import", "-window", "root", file.string()});
    }
    const int tall = sheet->height();
    sheet->setAdvancedExpanded(false);
    settle();
    // The sheet has to give back more than 200 pixels, so a token change of a few pixels does not
    // pass.
    EXPECT_LT(sheet->height(), tall - 200);
    EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);  // nothing left to scroll: no blank space
    // The other half of the fit: the body may not stay taller than its content, apart from 2
    // pixels of rounding, or blank space would show under the form.
    EXPECT_LE(body->height(), body->widget()->sizeHint().height() + 2);
    sheet->close();
}

// The sheet's small grey texts (the duration, the file's extension, the folder, the frame rate,
// the Advanced summary) read on their drawn pixels, in every theme: small type is drawn
// antialiased, fainter than its ink.
TEST_F(ExportSheet, ItsSecondaryTextsReadOnTheirDrawnPixelsInEveryTheme) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 4)};
    project_->setState(state);
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        // The theme goes in twice, into the shared store and as the sheet's palette, so that code
        // reading either one sees the same theme.
        AppThemeStore::shared().setThemeValue(theme);
        VideoEditExportSheet sheet(*project_, *exporter_);
        sheet.setPalette(AppThemes::palette(theme, QApplication::style()->standardPalette()));
        sheet.show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        int measured = 0;
        for (QLabel* label : sheet.findChildren<QLabel*>()) {
            // Secondary texts are recognised by their palette role, so a new grey label is
            // measured without being listed here. Hidden and blank labels are passed over because
            // they have no drawn letters to measure.
            if (!label->isVisible() || label->text().trimmed().isEmpty() || label->foregroundRole() != QPalette::PlaceholderText)
                continue;
            // One fixed 32-bit format without alpha means the measurement reads plain colours
            // whatever format the grab came in.
            const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const double ink = tavlen::testing::inkOnGround(image, image.rect());
            ++measured;
            EXPECT_GE(ink, AppThemes::kTextContrast) << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
        }
        // Guards the loop above: if the labels changed their role, none would be measured and the
        // test would pass without checking anything.
        EXPECT_GE(measured, 3) << "the sheet shows its secondary texts";
    }
    // The theme store is shared by the whole process, so the theme is put back for the tests that
    // run after this one.
    AppThemeStore::shared().setThemeValue(AppTheme::forest);
}

// Without a usable stored folder the panel exports where the project's outputs go by default:
// the AI workspace's base folder when the AI area hands one in, else Downloads, else home.
TEST_F(ExportSheet, WithoutAStoredFolderItExportsIntoTheProjectsBaseFolder) {
    // Of the folders used below, "out" comes from the fixture and "ai" is made here; "gone" is
    // never created, which is what makes the stored folder unusable.
    fs::create_directories(dir_ / "ai");
    // Works out the last fallback for the machine the test runs on: Downloads if there is such a
    // folder, else home. The expected value therefore holds on a build machine without a Downloads
    // folder too.
    const fs::path downloads = [] {
        const QString d = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        return !d.isEmpty() && fs::is_directory(d.toStdString()) ? fs::path(d.toStdString())
                                                                 : fs::path(QDir::homePath().toStdString());
    }();
    struct Case {
        const char* name;
        bool storedExists;
        bool aiBase;
        fs::path expected;
    };
    const Case cases[] = {
        {"stored folder wins", true, true, dir_ / "out"},
        {"stored folder gone, AI base", false, true, dir_ / "ai"},
        {"stored folder gone, no AI base", false, false, downloads},
    };
    OpenProjects& registry = OpenProjects::shared();
    for (const Case& c : cases) {
        exporter_->setExportFolder(c.storedExists ? dir_ / "out" : dir_ / "gone");
        // The callback reaches dir_ through the running test, while the registry outlives it. It
        // has to be removed again at the end, or a later sheet would call into a fixture that no
        // longer exists.
        if (c.aiBase) registry.setAIWorkspaceBase([&](const VideoEditProject&) { return dir_ / "ai"; });
        else registry.setAIWorkspaceBase({});
        VideoEditExportSheet sheet(*project_, *exporter_);
        EXPECT_EQ(sheet.destinationFolder(), c.expected) << c.name;
        // The file's own path has to follow the same choice as the folder on show, so the two
        // cannot drift apart.
        EXPECT_EQ(sheet.outputURL().parent_path(), c.expected) << c.name;
    }
    registry.setAIWorkspaceBase({});
}

// Every control of the panel that explains itself does so with the instant help, the Export
// button with its Return badge; the folder's help is its whole path.
TEST_F(ExportSheet, ItsControlsExplainThemselvesWithTheInstantHelp) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
    project_->setState(state);
    VideoEditExportSheet sheet(*project_, *exporter_);
    sheet.show();
    // The help of the Advanced row names what a click would do next, so the section has to be
    // closed for the "Show" text in the table.
    sheet.setAdvancedExpanded(false);
    struct Case {
        const char* control;
        QString help;
        std::string badge;
    };
    const Case cases[] = {
        {"chooseFolder", QStringLiteral("Choose the folder to export into"), ""},
        {"folder", QString::fromStdString((dir_ / "out").string()), ""},
        {"fps", QStringLiteral("The frame rate follows the project"), ""},
        {"advanced", QStringLiteral("Show the advanced settings"), ""},
        {"restoreDefaults", QStringLiteral("Put every advanced setting back to its default"), ""},
        {"close", QStringLiteral("Close the export panel"), ""},
        {"stop", QStringLiteral("Cancel the export"), ""},
        {"export", QStringLiteral("Render the timeline to a video file"), "Return"},
    };
    for (const Case& c : cases) {
        // findChild() finds hidden widgets too, so controls that are not on view at the moment are
        // checked as well. Only Export is expected to carry a key badge; an empty string means
        // none.
        auto* control = sheet.findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_TRUE(control) << c.control;
        EXPECT_EQ(helpLine(*control), c.help) << c.control;
        EXPECT_EQ(tavlen::testing::helpBadge(*control), c.badge) << c.control;
        EXPECT_TRUE(control->toolTip().isEmpty()) << c.control << ": the instant help, not the delayed tooltip";
    }
    sheet.setAdvancedExpanded(true);
    EXPECT_EQ(helpLine(*sheet.findChild<QWidget*>(QStringLiteral("advanced"))), QStringLiteral("Hide the advanced settings"));
}

// The folder's path is cut in its middle, the advanced summary at its end, when room runs short.
TEST_F(ExportSheet, ItsOneLineTextsAreCutWhereTheirEndsMatter) {
    TimelineState state;
    state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
    project_->setState(state);
    VideoEditExportSheet sheet(*project_, *exporter_);
    sheet.show();
    struct Case {
        const char* label;
        bool keepsStart;
        bool keepsEnd;
    };
    const Case cases[] = {{"advancedSummary", true, false}, {"folder", true, true}};
    for (const Case& c : cases) {
        auto* label = sheet.findChild<ElidedLabel*>(QString::fromLatin1(c.label));
        ASSERT_TRUE(label) << c.label;
        const QString full = label->fullText();
        // The first three and last three characters are compared below, so the text has to be long
        // enough for them to be apart and still leave something to cut.
        ASSERT_GT(full.size(), 12) << c.label;
        // Half the width that the full text needs in the label's own font forces a cut, whatever
        // the font or the path of the scratch folder.
        label->resize(label->fontMetrics().horizontalAdvance(full) / 2, label->height());
        const QString shown = label->text();
        ASSERT_TRUE(shown.contains(QChar(0x2026))) << c.label << ": " << shown.toStdString();
        // An ellipsis alone would not tell where the cut is. Start kept and end lost means a cut
        // at the end; both kept means a cut in the middle, so the drive or root and the last
        // folder stay readable.
        EXPECT_EQ(shown.startsWith(full.left(3)), c.keepsStart) << c.label << ": " << shown.toStdString();
        EXPECT_EQ(shown.endsWith(full.right(3)), c.keepsEnd) << c.label << ": " << shown.toStdString();
    }
}

// The advanced row's chevron is the chevron symbol, turned a quarter while the section is open.
TEST_F(ExportSheet, TheAdvancedChevronTurnsWhenTheSectionOpens) {
    VideoEditExportSheet sheet(*project_, *exporter_);
    sheet.show();
    sheet.setAdvancedExpanded(false);
    QLabel* chevron = nullptr;
    // The chevron is found by elimination: the label in the row that is neither the summary nor
    // the word "Advanced". Another label added to the row could be taken for it.
    for (QLabel* label : sheet.findChild<QWidget*>(QStringLiteral("advanced"))->findChildren<QLabel*>())
        if (label->objectName() != QStringLiteral("advancedSummary") && label->text() != QStringLiteral("Advanced"))
            chevron = label;
    ASSERT_TRUE(chevron);
    // Without a picture for the symbol the chevron is a text character, and opening the section
    // swaps that character instead of turning a picture.
    if (SymbolIcon::icon("chevron.right").isNull()) {
        EXPECT_EQ(chevron->text(), QStringLiteral("▸"));
        sheet.setAdvancedExpanded(true);
        EXPECT_EQ(chevron->text(), QStringLiteral("▾"));
        return;
    }
    const QImage closed = chevron->pixmap().toImage();
    ASSERT_FALSE(closed.isNull());
    sheet.setAdvancedExpanded(true);
    const QImage open = chevron->pixmap().toImage();
    // Qt's y axis points down, so rotate(90) turns clockwise and the chevron that pointed right
    // points down. A quarter turn only moves whole pixels, which is why the images can be compared
    // exactly.
    EXPECT_EQ(open, closed.transformed(QTransform().rotate(90)));
    // A blank or symmetric picture would equal its own rotation and pass the check above; this one
    // rules that out.
    EXPECT_NE(open, closed);
    sheet.setAdvancedExpanded(false);
}

// The frame-rate note beside the resolution is the interface text "%d fps" with the project's rate.
TEST_F(ExportSheet, TheFrameRateNoteNamesTheProjectsRate) {
    const std::pair<ProjectFrameRate, QString> cases[] = {{ProjectFrameRate::fps24, QStringLiteral("24 fps")},
                                                          {ProjectFrameRate::fps30, QStringLiteral("30 fps")},
                                                          {ProjectFrameRate::fps60, QStringLiteral("60 fps")}};
    for (const auto& [rate, text] : cases) {
        TimelineState state;
        state.mainClips = std::vector<EditClip>{clipAt(0, 3)};
        state.frameRate = rate;
        project_->setState(state);
        // The sheet is made after the state is set, so each round shows what a newly opened sheet
        // reads from the project.
        VideoEditExportSheet sheet(*project_, *exporter_);
        sheet.show();
        EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("fps"))->text(), text);
    }
}
