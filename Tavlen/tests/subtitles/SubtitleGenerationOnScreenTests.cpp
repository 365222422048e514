// Subtitles generated from speech as a person makes them, on the editor as the application
// builds it: two movies whose sound espeak-ng speaks lie on the timeline; the subtitle list's
// generator button opens the generation panel, "Generate Subtitles" runs the on-device
// recogniser and installs the cues on the timeline and in the list as one undo step; "Translate
// All" into Spanish runs Apertium; retyping a source line marks its translation stale, and undo
// restores it. Each step is grabbed as NN-name.png into $TAVLEN_SHOTS (else
// /tmp/orvik-subtitle-generation).
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/subtitles/SubtitleCueList.h"
#include "Tavlen/subtitles/SubtitlePanels.h"
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/subtitles/generation/SubtitleGenPanel.h"
#include "Tavlen/subtitles/generation/TranscriptionSection.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"
#include "Tavlen/subtitles/translation/TranslationHostView.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

void settleFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) tavlen::testing::turnEvents(5);
}

// Waits longer than waitUntil: recognition and translation take their time on a loaded machine.
bool waitLong(const std::function<bool()>& done, int seconds = 180) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

const char* const kSpeech[] = {
    "The river was quiet in the morning. A small boat moved slowly past the old bridge.",
    "In the afternoon the market was full of people. They bought fresh bread and green apples.",
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class SubtitleGenerationOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("espeak-ng");
        ORVIK_REQUIRE_TOOL("apertium");
        ORVIK_REQUIRE_JUDGE(!PocketSphinxEngine().installedLocales().empty(), "the pocketsphinx-en-us model");
        folder = shotFolder("orvik-subtitle-generation");
        for (int i = 0; i < 2; ++i) {
            const fs::path wav = tmp / ("speech" + std::to_string(i) + ".wav");
            ASSERT_EQ(mediatest::runTool({"espeak-ng", "-v", "en-us", "-s", "140", "-w", wav.string(), kSpeech[i]}).exitCode, 0);
            movies[i] = tmp / ("scene" + std::to_string(i + 1) + ".mp4");
            makeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24", "-i", wav.string(), "-shortest", "-c:v",
                       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", movies[i].string()});
            const auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                               "default=nw=1:nk=1", movies[i].string()});
            std::istringstream in(r.out);
            in.imbue(std::locale::classic());
            in >> durations[i];
            ASSERT_GT(durations[i], 2.0);
        }
        ProjectServices services;
        services.burnInStyle = std::make_shared<BurnInStyleSource>();
        services.settings = std::make_shared<InMemorySettingsStore>();
        services.videoEngine = [] { return std::optional<fs::path>(mediatest::ffmpegPath()); };
        project = std::make_unique<VideoEditProject>(std::move(services));
        project->setLinkageEnabled(false);

        EditorServices editor;
        editor.settings = &settings;
        editor.makeSubtitlePanel = SubtitlePanels::listPanelMaker();
        window = std::make_unique<QMainWindow>();
        view = new VideoEditView(*project, EditorHost::mainWindow, &project->clock(), editor);
        SubtitlePanels::attachGenerator(*view);
        window->setCentralWidget(view);
        window->addToolBar(view->workbenchToolbar());
        // The main window's invisible host of translation sessions.
        new TranslationHostView(TranslationJobCoordinator::shared(), window.get());
        window->resize(1500, 960);
    }
    void TearDown() override {
        TranscriptionTask::shared().cancel();
        waitLong([] { return !TranscriptionTask::shared().isBusy(); }, 30);
        if (view) view->disappear();
        window.reset();
        if (project) waitUntil([&] { return project->pendingWork() == 0 && project->importingCount() == 0; });
        project.reset();
    }

    // The editor window with the sheet over it, as the screen shows them.
    void shoot(const char* name) {
        settleFor(150);
        QImage picture = window->grab().toImage();
        if (SubtitleGenPanel* panel = sheet(); panel && panel->isVisible()) {
            QPainter painter(&picture);
            const QPoint at = panel->geometry().topLeft() - window->geometry().topLeft();
            painter.drawPixmap(at.x() > 0 ? at : QPoint(540, 60), panel->grab());
        }
        EXPECT_TRUE(picture.save(QString::fromStdString((folder / (std::string(name) + ".png")).string()))) << name;
    }
    SubtitleGenPanel* sheet() const {
        for (SubtitleGenPanel* p : view->findChildren<SubtitleGenPanel*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    VideoEditSubtitlePanel* list() const {
        return view->subtitlePanel() ? qobject_cast<VideoEditSubtitlePanel*>(view->subtitlePanel()) : nullptr;
    }
    std::vector<std::string> texts(bool translated) const {
        std::vector<std::string> out;
        const TimelineState& s = project->state();
        const SubtitleDocumentModel* doc = nullptr;
        if (!translated && s.subtitle) doc = &*s.subtitle;
        if (translated && s.subtitleCompanion && s.subtitleCompanion->translation) doc = &*s.subtitleCompanion->translation;
        if (doc)
            for (const SubtitleCue& c : doc->cues) out.push_back(c.text);
        return out;
    }

    TempFolder tmp;
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    fs::path folder;
    fs::path movies[2];
    double durations[2] = {0, 0};
    InMemorySettingsStore settings;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QMainWindow> window;
    VideoEditView* view = nullptr;
};

}  // namespace

TEST_F(SubtitleGenerationOnScreen, GenerateTranslateEditAndUndo) {
    // The two spoken movies one after the other on the main track.
    project->mutate([&](TimelineState& s) {
        std::vector<EditClip> clips;
        double at = 0;
        for (int i = 0; i < 2; ++i) {
            EditClip clip;
            clip.sourceURL = FileURL::fromPath(movies[i]);
            clip.sourceDuration = durations[i];
            clip.timelineStart = at;
            MediaInfo info;
            info.duration = durations[i];
            info.hasAudio = true;
            info.displaySize = {320, 180};
            info.frameRate = 24;
            info.fileBytes = static_cast<std::int64_t>(fs::file_size(movies[i]));
            clip.info = info;
            clips.push_back(clip);
            at += durations[i];
        }
        s.mainClips = clips;
    });
    project->removeAllUndoActions();
    project->setShowsSubtitleList(true);
    window->show();
    view->appear();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    ASSERT_TRUE(list());
    shoot("01-two-spoken-clips");

    // The list's generator button opens the panel; without subtitles it shows only the section.
    auto* generator = list()->findChild<QToolButton*>("subtitleGenerator");
    ASSERT_TRUE(generator);
    generator->click();
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(view->showsSubtitlePanel());
    SubtitleGenPanelContent* content = sheet()->content();
    TranscriptionSection* section = content->section();
    EXPECT_FALSE(content->translationArea()->isVisibleTo(sheet()));
    ASSERT_TRUE(section->generateButton()->isEnabled());
    // The spoken language chosen by hand: synthetic speech is too flat for a confident guess.
    const int english = section->sourcePicker()->findData(QStringLiteral("en-US"));
    ASSERT_GE(english, 0);
    section->sourcePicker()->setCurrentIndex(english);
    EXPECT_EQ(section->sourceLocaleID(), "en-US");
    shoot("02-generation-panel");

    // Generate: busy at once, a run face while it works, then the cues.
    QTest::mouseClick(section->generateButton(), Qt::LeftButton);
    EXPECT_TRUE(TranscriptionTask::shared().isBusy());
    EXPECT_FALSE(section->generateButton()->isVisibleTo(section));
    ASSERT_TRUE(waitLong([] { return !TranscriptionTask::shared().isBusy(); }));
    ASSERT_EQ(TranscriptionTask::shared().stage().kind, TranscriptionStage::Kind::done) << TranscriptionTask::shared().stage().text;
    const std::vector<std::string> generated = texts(false);
    ASSERT_GE(generated.size(), 2u);
    EXPECT_EQ(TranscriptionTask::shared().stage().cueCount, static_cast<std::int64_t>(generated.size()));
    std::string heard;
    for (const std::string& t : generated) heard += lower(t) + " ";
    // The recogniser hears synthetic speech roughly; words it reliably gets from the first clip.
    for (const char* word : {"slowly", "bridge"})
        EXPECT_NE(heard.find(word), std::string::npos) << word << " in: " << heard;
    // Cues of both clips, the second clip's after the first on the timeline.
    const auto& cues = project->state().subtitle->cues;
    EXPECT_LT(cues.front().start, durations[0]);
    EXPECT_GT(cues.back().start, durations[0] - 0.5);
    EXPECT_LE(cues.back().end, durations[0] + durations[1] + 0.5);
    EXPECT_EQ(section->outcomeLabel()->text().toStdString(), "Generated " + std::to_string(generated.size()) + " cues.");
    // In the list, one entry per cue.
    EXPECT_EQ(list()->list()->entries().size(), generated.size());
    // One undo step removes them all, and redo brings them back.
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
    project->undo();
    EXPECT_FALSE(project->state().subtitle.has_value());
    EXPECT_FALSE(project->canUndo());
    project->redo();
    EXPECT_EQ(texts(false), generated);
    settleFor(200);
    EXPECT_TRUE(content->translationArea()->isVisibleTo(sheet()));
    EXPECT_TRUE(content->editSubtitlesButton()->isVisibleTo(sheet()));
    shoot("03-generated");

    // Translate into Spanish.
    QComboBox* target = content->targetPicker();
    const int spanish = target->findData(QStringLiteral("es-Latn-ES"));
    ASSERT_GE(spanish, 0) << "no Spanish target listed";
    target->setCurrentIndex(spanish);
    EXPECT_TRUE(content->targetLanguageIsUserPicked());
    ASSERT_TRUE(content->translateAllButton()->isEnabled());
    QTest::mouseClick(content->translateAllButton(), Qt::LeftButton);
    ASSERT_TRUE(waitLong([&] { return content->lastTranslatedCount().has_value() || content->errorLabel()->isVisibleTo(sheet()); }));
    ASSERT_EQ(content->lastTranslatedCount(), static_cast<int>(generated.size())) << content->errorLabel()->text().toStdString();
    const std::vector<std::string> translated = texts(true);
    ASSERT_EQ(translated.size(), generated.size());
    // The same text as Apertium's own run over the first line.
    const fs::path line = tmp / "line.txt";
    {
        std::ofstream out(line);
        out << SubtitleSerializer::plainText(generated.front()) << "\n";
    }
    const auto judge = mediatest::runTool({"apertium", "-u", "eng-spa", line.string()});
    // Compared word by word: the command line leaves a double space where it drops a '*' mark.
    auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> out;
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    };
    EXPECT_EQ(words(SubtitleSerializer::plainText(translated.front())), words(judge.out));
    EXPECT_EQ(project->state().subtitleCompanion->targetLanguage.value_or("").rfind("es", 0), 0u);
    shoot("04-translated");

    // Retype the first source line in the list: its translation goes stale; undo restores it.
    content->editSubtitlesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(view->showsSubtitlePanel());
    const platform::Uuid first = project->state().subtitle->cues.front().id;
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    list()->list()->scrollToCentre(first, false);
    settleFor(100);
    VideoEditSubtitleCueRow* row = list()->row(first);
    ASSERT_TRUE(row);
    QTest::mouseClick(row->textField()->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(waitUntil([&] { return row->textField()->hasFocus(); }));
    QTest::keyClick(row->textField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(row->textField(), "The lake was calm");
    QTest::keyClick(row->textField(), Qt::Key_Return);
    ASSERT_EQ(project->state().subtitle->cues.front().text, "The lake was calm");
    const SubtitleCompanion& companion = *project->state().subtitleCompanion;
    const platform::Uuid translatedFirst = companion.translation->cues.front().id;
    EXPECT_TRUE(companion.isTranslationStale(translatedFirst, &*project->state().subtitle));
    settleFor(200);
    shoot("05-source-edited-translation-stale");
    project->undo();
    EXPECT_EQ(texts(false), generated);
    EXPECT_FALSE(project->state().subtitleCompanion->isTranslationStale(translatedFirst, &*project->state().subtitle));
    EXPECT_EQ(texts(true), translated);
    settleFor(200);
    shoot("06-undone");
}
