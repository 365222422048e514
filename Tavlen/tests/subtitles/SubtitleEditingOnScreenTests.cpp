// Subtitle editing as a person does it, on the editor as the application builds it: a movie
// made with ffmpeg, an SRT file in GBK attached to it and a translation beside it. The list
// panel follows playback; a line is retimed and retyped in its row, split and merged; a line is
// added at the playhead and typed into at once; the subtitle box is dragged on the preview and
// the translation put back under the original; then the burn-in style editor, on the style the
// preview draws, saves a custom preset, renames it (saved again under the new name, the old one
// deleted) and deletes it, and its font picker filters the installed fonts and picks a Chinese
// family. Each step is grabbed as NN-name.png into $TAVLEN_SHOTS/<language>
// (else /tmp/orvik-subtitle-editing/<language>), once in English and once in Simplified Chinese.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/editor/workspace/MarginGuideFlash.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/editor/widgets/FontPickerField.h"
#include "Tavlen/subtitles/LabeledSlider.h"
#include "Tavlen/subtitles/StylePresetStore.h"
#include "Tavlen/subtitles/SubtitleStyleEditor.h"
#include "Tavlen/subtitles/SubtitleCueList.h"
#include "Tavlen/subtitles/SubtitleListHeader.h"
#include "Tavlen/subtitles/SubtitlePanels.h"
#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "OrvikTestPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) tavlen::testing::turnEvents(5);
}

// Twenty spoken lines, 1.5 s each with a short gap, in Chinese: the GBK file's text.
const std::vector<std::string> kLines = {
    "早上好，欢迎来到今天的节目。", "我们先看看天气。",       "今天阳光明媚，气温二十度。", "下午可能会有小雨。",
    "接下来是新闻。",             "城市公园重新开放了。",   "很多家庭去那里野餐。",       "孩子们在草地上玩耍。",
    "图书馆也延长了开放时间。",   "周末有一场音乐会。",     "门票已经开始出售。",         "现在来看体育新闻。",
    "本地球队赢得了比赛。",       "比分是三比一。",         "教练对球员们很满意。",       "下一场比赛在周六。",
    "最后是一个好消息。",         "新的地铁线路下个月开通。", "感谢收看我们的节目。",       "明天见。"};
const std::vector<std::string> kTranslations = {
    "Good morning, and welcome to today's show.", "First, a look at the weather.",
    "It is sunny today, twenty degrees.",          "There may be light rain this afternoon.",
    "Next, the news.",                             "The city park has reopened.",
    "Many families went there for a picnic.",      "Children played on the grass.",
    "The library has longer opening hours too.",   "There is a concert at the weekend.",
    "Tickets are already on sale.",                "Now the sports news.",
    "The local team won the match.",               "The score was three to one.",
    "The coach was very pleased with the players.", "The next match is on Saturday.",
    "Finally, some good news.",                    "A new metro line opens next month.",
    "Thank you for watching.",                     "See you tomorrow."};

// Text as a keyboard with an input method delivers it: one key event per character (Qt's test
// driver spells out only ASCII keys).
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &up);
    }
}

double lineStart(std::size_t i) { return 0.5 + 1.6 * static_cast<double>(i); }
double lineEnd(std::size_t i) { return lineStart(i) + 1.5; }

std::string srtTime(double s) {
    const int ms = static_cast<int>(s * 1000 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

class SubtitleEditingOnScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("iconv");
        language = GetParam();
        folder = shotFolder("orvik-subtitle-editing") / language;
        fs::create_directories(folder);
        if (language != "en") {
            QFile table(QString::fromStdString(
                (fs::path(orvik_source_dir()) / "resources" / "translations" / (language + ".json")).string()));
            ASSERT_TRUE(table.open(QIODevice::ReadOnly));
            const QJsonObject texts = QJsonDocument::fromJson(table.readAll()).object();
            setLocalizedLookup([texts](std::string_view english) {
                const QJsonValue v = texts.value(QString::fromUtf8(english.data(), static_cast<int>(english.size())));
                return v.isString() ? v.toString().toStdString() : std::string(english);
            });
        }

        movie = tmp / "news.mp4";
        makeMedia({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=24:duration=34", "-f", "lavfi", "-i",
                   "sine=frequency=300:sample_rate=44100:duration=34", "-c:v", "libx264", "-preset", "ultrafast",
                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie.string()});
        // The subtitle file as an older Chinese editor writes it: GBK, no byte-order mark.
        const fs::path utf8 = tmp / "news.utf8.srt";
        {
            std::ofstream out(utf8, std::ios::binary);
            for (std::size_t i = 0; i < kLines.size(); ++i)
                out << i + 1 << "\r\n"
                    << srtTime(lineStart(i)) << " --> " << srtTime(lineEnd(i)) << "\r\n"
                    << kLines[i] << "\r\n\r\n";
        }
        subtitles = tmp / "news.srt";
        ASSERT_EQ(mediatest::runTool({"iconv", "-f", "UTF-8", "-t", "GBK", "-o", subtitles.string(), utf8.string()})
                      .exitCode,
                  0);

        bases = std::make_unique<BlackBaseVideoFactory>(tmp / "bases", mediatest::ffmpegPath());
        LivePreviewOptions options;
        options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
        options.baseVideos = bases.get();
        ProjectServices services;
        services.makePreview = livePreview(options);
        services.burnInStyle = burnInStyle;
        services.settings = std::make_shared<InMemorySettingsStore>();
        const fs::path ffmpeg = mediatest::ffmpegPath();
        services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        project = std::make_unique<VideoEditProject>(std::move(services));
        project->setLinkageEnabled(false);

        EditorServices editor;
        editor.settings = &settings;
        editor.makeSubtitlePanel = SubtitlePanels::listPanelMaker();
        window = std::make_unique<QMainWindow>();
        view = new VideoEditView(*project, EditorHost::mainWindow, &project->clock(), editor);
        window->setCentralWidget(view);
        window->addToolBar(view->workbenchToolbar());
        window->resize(1500, 960);
    }
    void TearDown() override {
        styleWindow.reset();
        if (view) view->disappear();
        window.reset();
        if (project) waitUntil([&] { return project->pendingWork() == 0 && project->importingCount() == 0; });
        project.reset();
        setLocalizedLookup({});
    }

    void shoot(const char* name) {
        spin(120);
        EXPECT_TRUE(window->grab().save(QString::fromStdString((folder / (std::string(name) + ".png")).string())))
            << name;
    }
    // Top-level windows as they stand on the screen, popups included, in one picture.
    void shootWindows(const char* name, const std::vector<QWidget*>& windows) {
        spin(120);
        QRect all;
        for (QWidget* w : windows) all |= w->frameGeometry();
        QImage picture(all.size(), QImage::Format_ARGB32);
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        for (QWidget* w : windows) painter.drawPixmap(w->geometry().topLeft() - all.topLeft(), w->grab());
        painter.end();
        EXPECT_TRUE(picture.save(QString::fromStdString((folder / (std::string(name) + ".png")).string()))) << name;
    }
    VideoEditSubtitlePanel* panel() const {
        return view->subtitlePanel() ? qobject_cast<VideoEditSubtitlePanel*>(view->subtitlePanel()) : nullptr;
    }
    PreviewView& preview() const { return view->previewColumn()->previewView(); }
    PreviewSubtitleLayer* subtitleLayer() const {
        for (PreviewCanvasLayer* layer : preview().layers())
            if (auto* l = dynamic_cast<PreviewSubtitleLayer*>(layer)) return l;
        return nullptr;
    }
    const SubtitleCue& line(std::size_t i) const { return project->state().subtitle->cues.at(i); }
    const SubtitleCue& translation(std::size_t i) const {
        return project->state().subtitleCompanion->translation->cues.at(i);
    }
    // Clicks into a row's text field, puts `text` in place of what it holds and presses Return.
    void retype(VideoEditSubtitleCueRow& row, const QString& text) {
        QTest::mouseClick(row.textField()->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        ASSERT_TRUE(waitUntil([&] { return row.textField()->hasFocus(); }));
        QTest::keyClick(row.textField(), Qt::Key_A, Qt::ControlModifier);
        typeText(row.textField(), text);
        QTest::keyClick(row.textField(), Qt::Key_Return);
    }
    // The row of a line, scrolled into view first.
    VideoEditSubtitleCueRow* rowOf(const platform::Uuid& id) {
        panel()->list()->scrollToCentre(id, false);
        spin(50);
        return panel()->row(id);
    }

    std::string language;
    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    fs::path folder, movie, subtitles;
    std::unique_ptr<BlackBaseVideoFactory> bases;
    InMemorySettingsStore settings;
    std::shared_ptr<BurnInStyleSource> burnInStyle = std::make_shared<BurnInStyleSource>();
    std::unique_ptr<QWidget> styleWindow;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QMainWindow> window;
    VideoEditView* view = nullptr;
};

}  // namespace

TEST_P(SubtitleEditingOnScreen, AGBKFileWithItsTranslationIsFollowedRetimedRetypedSplitMergedAddedToAndPlaced) {
    // The movie on the main track; the GBK file attached as the original track.
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(movie);
    clip.sourceDuration = 34;
    MediaInfo info;
    info.duration = 34;
    info.hasAudio = true;
    info.displaySize = {640, 360};
    info.frameRate = 24;
    clip.info = info;
    project->mutate([&](TimelineState& s) { s.mainClips = std::vector<EditClip>{clip}; });
    project->attachSubtitleFile(subtitles);
    ASSERT_TRUE(waitUntil([&] { return project->state().subtitle && project->state().subtitle->cues.size() == 20; }));
    EXPECT_EQ(line(0).text, kLines[0]) << "read as GBK";
    // The translation made for it, each line linked to its source.
    project->mutate([&](TimelineState& s) {
        SubtitleCompanion companion;
        std::vector<SubtitleCue> cues;
        for (std::size_t i = 0; i < kTranslations.size(); ++i) {
            SubtitleCue c;
            c.start = lineStart(i);
            c.end = lineEnd(i);
            c.text = kTranslations[i];
            cues.push_back(c);
            TranslationLink link;
            link.sourceIDs = {s.subtitle->cues[i].id};
            link.sourceText = s.subtitle->cues[i].text;
            companion.translationLinks[c.id] = link;
        }
        companion.translation = SubtitleDocumentModel(cues);
        companion.translation->reindex();
        companion.targetLanguage = "en";
        companion.sourceLanguage = "zh-Hans";
        s.subtitleCompanion = companion;
    }, false);

    project->setShowsSubtitleList(true);
    window->show();
    view->appear();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    ASSERT_TRUE(panel());
    VideoEditSubtitlePanel& list = *panel();
    ASSERT_TRUE(list.showsList());
    EXPECT_EQ(list.list()->entries().size(), 40u);
    PlayerClock& clock = project->clock();
    clock.seek(lineStart(0) + 0.5);
    spin(800);  // the first picture decoded
    shoot("01-attached-with-translation");

    // Following playback: the spoken line stays in the middle of the list.
    list.header()->followButton()->click();
    EXPECT_TRUE(list.followsPlayback());
    clock.seek(lineStart(9) - 0.3);
    clock.play();
    ASSERT_TRUE(clock.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return clock.time() > lineStart(10) + 0.4; }));
    EXPECT_TRUE(list.currentCueIDs().contains(line(10).id));
    EXPECT_EQ(list.list()->lastScrollTarget(), line(10).id);
    shoot("02-following-playback");
    clock.pause();
    list.header()->followButton()->click();
    spin(300);

    // Retimed in its row: the third line starts later.
    VideoEditSubtitleCueRow* third = rowOf(line(2).id);
    ASSERT_TRUE(third);
    QTest::mouseClick(third->startField(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return third->startField()->hasFocus(); }));
    third->startField()->selectAll();
    QTest::keyClicks(third->startField(), "00:00:04,000");
    QTest::keyClick(third->startField(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(line(2).start, 4.0);
    EXPECT_DOUBLE_EQ(line(2).end, lineEnd(2));
    // Retyped in its row, as one undo step.
    retype(*third, QString::fromUtf8("今天晴朗，气温二十二度。"));
    EXPECT_EQ(line(2).text, "今天晴朗，气温二十二度。");
    EXPECT_EQ(project->undoActionName(), localized("Edit Timeline"));
    clock.seek(4.3);
    shoot("03-retimed-and-retyped");

    // Split at the playhead, then the two halves merged again.
    const platform::Uuid fifth = line(4).id;
    project->selectSubtitleCues({fifth});
    clock.seek(lineStart(4) + 0.7);
    ASSERT_TRUE(list.header()->splitButton()->isEnabled());
    list.header()->splitButton()->click();
    ASSERT_EQ(project->state().subtitle->cues.size(), 21u);
    EXPECT_DOUBLE_EQ(line(4).end, lineStart(4) + 0.7);
    const platform::Uuid secondHalf = line(5).id;
    VideoEditSubtitleCueRow* half = rowOf(secondHalf);
    ASSERT_TRUE(half);
    retype(*half, QString::fromUtf8("（第二半）"));
    shoot("04-split");
    project->selectSubtitleCues({fifth, secondHalf});
    ASSERT_TRUE(list.header()->mergeButton()->isEnabled());
    list.header()->mergeButton()->click();
    ASSERT_EQ(project->state().subtitle->cues.size(), 20u);
    EXPECT_DOUBLE_EQ(line(4).start, lineStart(4));
    EXPECT_DOUBLE_EQ(line(4).end, lineEnd(4));
    EXPECT_NE(line(4).text.find("（第二半）"), std::string::npos);
    shoot("05-merged");

    // A line added at the playhead, in the gap after the last one, typed at once.
    project->clearSelection();
    clock.seek(lineEnd(19) + 0.2);
    list.header()->addButton()->click();
    ASSERT_EQ(project->state().subtitle->cues.size(), 21u);
    const platform::Uuid added = *project->selection().subtitleCueIDs.begin();
    ASSERT_TRUE(waitUntil([&] { return list.focusedCueID() == added; }));
    VideoEditSubtitleCueRow* addedRow = list.row(added);
    ASSERT_TRUE(addedRow);
    // The keys go to the new line's text at once: typed without a click.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == addedRow->textField(); }))
        << "focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    typeText(QApplication::focusWidget(), QString::fromUtf8("（片尾）"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(project->state().subtitleCue(added)->text, "（片尾）");
    EXPECT_DOUBLE_EQ(project->state().subtitleCue(added)->start, lineEnd(19) + 0.2);
    clock.seek(lineEnd(19) + 0.7);
    spin(50);
    // The new line's row is in view once the list has laid it out.
    auto addedRowShown = [&] {
        VideoEditSubtitleCueRow* r = list.list()->row(added);
        if (!r) return QRect();
        return r->geometry().translated(0, -list.list()->verticalScrollBar()->value());
    };
    EXPECT_TRUE(waitUntil([&] { return list.list()->viewport()->rect().intersects(addedRowShown()); }))
        << "row at " << addedRowShown().y() << ", viewport " << list.list()->viewport()->height() << " high";
    shoot("06-line-added-at-the-playhead");

    // The translation's lines dragged up on the preview: they get a place of their own.
    const platform::Uuid translated = translation(7).id;
    clock.seek(lineStart(7) + 0.5);
    project->selectSubtitleCues({translated});
    preview().repaint();
    PreviewSubtitleLayer* layer = subtitleLayer();
    ASSERT_TRUE(layer);
    const QRectF video = preview().canvasGeometry().videoRect;
    SubtitleFrameCanvas* canvas = layer->frameCanvas(video.size());
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->track(), SubtitleTrack::translation);
    const QPoint from = (video.topLeft() + canvas->box().settings().rect.center()).toPoint();
    const QPoint to = from - QPoint(0, static_cast<int>(video.height() * 0.45));
    QTest::mousePress(&preview(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / 8), preview().mapToGlobal(QPointF(from + (to - from) * i / 8)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&preview(), &move);
    }
    QTest::mouseRelease(&preview(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(project->state().translationLayout);
    EXPECT_GT(project->state().translationLayout->marginBottom, 300);
    EXPECT_FALSE(project->isInLiveEdit());
    EXPECT_EQ(project->undoActionName(), localized("Edit Timeline"));
    ASSERT_TRUE(list.header()->resetPlacement()->isEnabled());
    shoot("07-translation-dragged-up");

    // Put back under the original.
    list.header()->resetPlacement()->click();
    EXPECT_FALSE(project->state().translationLayout);
    EXPECT_FALSE(list.header()->resetPlacement()->isEnabled());
    shoot("08-translation-back-under-the-original");

    // The burn-in style editor, as the burn-in tool shows it, on the style the preview draws;
    // the tool starts the font scan.
    clock.seek(lineStart(1) + 0.5);
    FontCatalogStore fonts;
    fonts.loadIfNeeded();
    StylePresetStore presets(QString::fromStdString((tmp / "presets.ini").string()));
    MarginGuideFlash guides;
    styleWindow = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(styleWindow.get());
    auto* editor = new SubtitleStyleEditor(*burnInStyle, fonts, presets, guides, styleWindow.get());
    column->addWidget(editor);
    styleWindow->resize(380, 940);
    styleWindow->move(window->frameGeometry().right() + 10, window->geometry().top());
    styleWindow->show();
    ASSERT_TRUE(waitUntil([&] { return styleWindow->windowHandle() && styleWindow->windowHandle()->isExposed(); }));

    // A custom preset saved: a bigger size, named and saved with Return.
    editor->slider("Font size")->slider()->setValue(editor->slider("Font size")->slider()->value() + 12);
    const double bigger = burnInStyle->style().fontSize;
    EXPECT_EQ(editor->currentPresetName(), localized("Custom"));
    editor->saveAsPresetButton()->click();
    ASSERT_TRUE(editor->isNamingPreset());
    QTest::mouseClick(editor->presetNameField(), Qt::LeftButton);
    QTest::keyClicks(editor->presetNameField(), "Morning news");
    shootWindows("09-preset-named", {styleWindow.get()});
    QTest::keyClick(editor->presetNameField(), Qt::Key_Return);
    ASSERT_EQ(presets.customPresets().size(), 1u);
    EXPECT_EQ(presets.customPresets()[0].name, "Morning news");
    EXPECT_DOUBLE_EQ(presets.customPresets()[0].fontSize, bigger);
    EXPECT_EQ(editor->presetMenuButton()->text(), "Morning news");
    EXPECT_FALSE(editor->deletePresetButton()->isHidden());

    // Renamed: saved again under the new name, then the old one deleted (the delete takes the
    // first preset of this look, the old one).
    editor->saveAsPresetButton()->click();
    QTest::keyClicks(editor->presetNameField(), "Evening news");
    editor->savePresetButton()->click();
    ASSERT_EQ(presets.customPresets().size(), 2u);
    EXPECT_EQ(editor->presetMenuButton()->text(), "Morning news") << "the earlier preset of the same look";
    editor->deletePresetButton()->click();
    ASSERT_EQ(presets.customPresets().size(), 1u);
    EXPECT_EQ(presets.customPresets()[0].name, "Evening news");
    EXPECT_EQ(editor->presetMenuButton()->text(), "Evening news");
    EXPECT_DOUBLE_EQ(burnInStyle->style().fontSize, bigger) << "the style stays as it was";
    shootWindows("10-preset-renamed", {window.get(), styleWindow.get()});

    // Deleted.
    editor->deletePresetButton()->click();
    EXPECT_TRUE(presets.customPresets().empty());
    EXPECT_EQ(editor->currentPresetName(), localized("Custom"));
    EXPECT_TRUE(editor->deletePresetButton()->isHidden());

    // The font picker: the installed fonts filtered by what is typed, a Chinese family picked.
    ASSERT_TRUE(waitUntil([&] { return !fonts.isLoading(); }));
    FontPickerField* picker = editor->fontPicker();
    QTest::mouseClick(picker->button(), Qt::LeftButton);
    ASSERT_TRUE(picker->isPresented());
    FontBrowser* browser = picker->browser();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitUntil([&] { return browser->searchField()->hasFocus(); }));
    QTest::keyClicks(browser->searchField(), "cjk");
    QListWidget* rows = browser->list();
    QListWidgetItem* chosen = nullptr;
    int listed = 0;
    for (int i = 0; i < rows->count(); ++i) {
        const QVariant family = rows->item(i)->data(Qt::UserRole + 1);
        if (!family.isValid()) continue;
        ++listed;
        EXPECT_TRUE(family.toString().contains("CJK", Qt::CaseInsensitive)) << family.toString().toStdString();
        if (family.toString() == "Noto Sans CJK SC" || (!chosen && family.toString().startsWith("Noto Sans CJK")))
            chosen = rows->item(i);
    }
    EXPECT_GT(listed, 0);
    EXPECT_LT(static_cast<std::size_t>(listed), fonts.fonts().size()) << "the search left fonts out";
    ASSERT_TRUE(chosen) << "no Noto Sans CJK family installed";
    const std::string family = chosen->data(Qt::UserRole + 1).toString().toStdString();
    rows->scrollToItem(chosen);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(chosen).center());
    EXPECT_EQ(burnInStyle->style().fontName, family) << "written at once, the popup still open";
    ASSERT_TRUE(fonts.font(family));
    EXPECT_TRUE(fonts.font(family)->supportsChinese);
    EXPECT_TRUE(picker->showsBadge());
    shootWindows("11-font-picker-filtered", {styleWindow.get(), browser->window()});
    picker->setPresented(false);
    EXPECT_FALSE(picker->isPresented());
    EXPECT_EQ(picker->fontName(), QString::fromStdString(family));
    // The preview draws the line in the picked face.
    ASSERT_TRUE(subtitleLayer());
    EXPECT_EQ(subtitleLayer()->style().fontName, family);
    shootWindows("12-preview-in-the-picked-font", {window.get(), styleWindow.get()});
}

INSTANTIATE_TEST_SUITE_P(Languages, SubtitleEditingOnScreen, ::testing::Values("en", "zh-Hans"),
                         [](const auto& info) { return std::string(info.param == std::string("en") ? "English" : "SimplifiedChinese"); });
