// The import panels as the application shows them: the toolbar's Add menu and the start
// screen open Qt's own file dialog, each filter named for what it holds with an all-files
// choice beside it, in the folder the last import came from (the home folder at first).
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Places.h"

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
    };
    const Case cases[] = {{"Add Media…", "Video, Audio, Images and Subtitles ("},
                          {"Add to Upper Track…", "Video, Audio and Images ("},
                          {"Add Subtitle File…", "Subtitle Files ("}};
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
        ASSERT_EQ(filters.size(), 2) << c.item.toStdString();
        EXPECT_TRUE(filters[0].startsWith(c.filter)) << filters[0].toStdString();
        EXPECT_EQ(filters[1], "All Files (*)");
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
