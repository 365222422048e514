// The import panels as the application shows them: the toolbar's Add menu and the start
// screen open Qt's own file dialog, each filter named for what it holds (the subtitle panel
// with an all-files choice beside it), in the folder the last import came from (the home
// folder at first); a media panel takes only the files of its types, also when typed.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Places.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Runs `act` on the file dialog as soon as it is up, from inside the dialog's own loop.
void onDialog(std::function<void(QFileDialog&)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
        // A dialog that `act` left open fails the case instead of hanging it.
        QTimer::singleShot(10000, dialog, [dialog] {
            ADD_FAILURE() << "the file dialog stayed open";
            dialog->reject();
        });
    });
    timer->start();
}

QAction* addMenuItem(TimelineToolbar& bar, const QString& title) {
    for (QAction* a : bar.addMenu()->actions())
        if (a->text() == title) return a;
    return nullptr;
}

}  // namespace

TEST(ImportPanels, FiltersNamedForTheirFilesWithAnyFileBesideAndTheLastFolderKept) {
    ensureApplication();
    TempFolder tmp;
    const fs::path films = tmp / "films";
    fs::create_directories(films);
    writeFile(films / "notes.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    auto settings = std::make_shared<InMemorySettingsStore>();
    VideoEditProject project;  // the application's own panels: nothing handed in
    project.setSettings(settings);
    EditClip clip;
    clip.sourceURL = "file:///media/a.mov";
    clip.sourceDuration = 2;
    TimelineState state;
    state.mainClips = {clip};  // Add to Upper Track… needs a main track to lie over
    project.setState(state);
    PlayerClock clock{1.0 / 30};
    TimelineToolbar bar(project, clock);

    struct Case {
        QString item;
        QString filter;  // the first filter's name, before its patterns
        bool allFiles;   // an all-files choice beside it: plain text of any name is a subtitle file
    };
    const Case cases[] = {{"Add Media…", "Video, Audio, Images and Subtitles (", false},
                          {"Add to Upper Track…", "Video, Audio and Images (", false},
                          {"Add Subtitle File…", "Subtitle Files (", true}};
    for (const Case& c : cases) {
        QAction* item = addMenuItem(bar, c.item);
        ASSERT_NE(item, nullptr) << c.item.toStdString();
        QStringList filters;
        QString folder;
        onDialog([&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            folder = dialog.directory().absolutePath();
            dialog.reject();
        });
        item->trigger();
        ASSERT_EQ(filters.size(), c.allFiles ? 2 : 1) << c.item.toStdString();
        EXPECT_TRUE(filters[0].startsWith(c.filter)) << filters[0].toStdString();
        if (c.allFiles) {
            EXPECT_EQ(filters[1], "All Files (*)");
        }
        EXPECT_EQ(fs::path(folder.toStdString()), platform::Places::home()) << "nothing chosen yet: the home folder";
    }

    // A file chosen in one panel: the next panel, of any kind, opens in its folder.
    onDialog([&](QFileDialog& dialog) {
        // Typed into the file name field, as a person would.
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString((films / "notes.srt").string()));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    addMenuItem(bar, "Add Subtitle File…")->trigger();
    ASSERT_TRUE(waitUntil([&] { return project.state().subtitle.has_value(); }))
        << "the chosen subtitle file became the track";

    VideoEditStartScreen start(project);
    QString folder;
    auto lookAndCancel = [&](QFileDialog& dialog) {
        folder = dialog.directory().absolutePath();
        dialog.reject();
    };
    onDialog(lookAndCancel);
    start.addMediaButton()->click();
    EXPECT_EQ(fs::path(folder.toStdString()), films);

    // A remembered folder that is gone is not offered.
    fs::remove_all(films);
    onDialog(lookAndCancel);
    addMenuItem(bar, "Add Media…")->trigger();
    EXPECT_EQ(fs::path(folder.toStdString()), platform::Places::home());
}

TEST(ImportPanels, AMediaPanelTakesOnlyItsOwnTypesAlsoWhenANameIsTyped) {
    ensureApplication();
    TempFolder tmp;
    writeFile(tmp / "notes.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    writeFile(tmp / "paper.pdf", "%PDF-1.4\n");
    // A sound chosen beside it: once its clip has landed the whole choice has been handled.
    const fs::path tone = tmp / "tone.wav";
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", tone.string()})
                  .exitCode,
              0);
    struct Case {
        QString item;
        const char* typed;
        bool subtitleAttached;
    };
    const Case cases[] = {{"Add to Upper Track…", "notes.srt", false},
                          {"Add Media…", "paper.pdf", false},
                          {"Add Media…", "notes.srt", true}};
    for (const Case& c : cases) {
        VideoEditProject project;
        project.setSettings(std::make_shared<InMemorySettingsStore>());
        EditClip clip;
        clip.sourceURL = "file:///media/a.mov";
        clip.sourceDuration = 2;
        TimelineState state;
        state.mainClips = {clip};
        project.setState(state);
        PlayerClock clock{1.0 / 30};
        TimelineToolbar bar(project, clock);
        onDialog([&](QFileDialog& dialog) {
            // Two names typed into the file name field, as a person would.
            auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString("\"" + (tmp / c.typed).string() + "\" \"" + tone.string() + "\""));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        addMenuItem(bar, c.item)->trigger();
        const std::string what = c.item.toStdString() + " " + c.typed;
        ASSERT_TRUE(waitUntil([&] { return !project.state().audioTracks.empty() && project.importingCount() == 0; }))
            << what << ": the sound landed";
        EXPECT_EQ(project.state().subtitle.has_value(), c.subtitleAttached) << what;
        if (!c.subtitleAttached) {
            EXPECT_EQ(project.notice(), std::nullopt) << what << ": nothing else was chosen";
        }
    }
}
