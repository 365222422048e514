// The audio library panel in a window as a person sees it: chips, the offline banner, the
// credits badge, the downloads' size, a playing row's ring and the question before the
// downloads go. On an X server with TAVLEN_SHOTS set, the window's screen is grabbed at each
// step (import -window root) for a person to look at.
#include "Tavlen/tests/tools/audiolibrary/AudioLibraryPanelFixture.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryRowList.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen::testing {
namespace {

void grabScreen(const std::string& name) {
    const QByteArray shots = qgetenv("TAVLEN_SHOTS");
    if (shots.isEmpty() || QGuiApplication::platformName() != "xcb") return;
    // Let the server show what the window and its dialog painted last.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
    }
    QTest::qWait(400);
    fs::create_directories(shots.toStdString());
    const std::string file = (fs::path(shots.toStdString()) / ("audio-library-" + name + ".png")).string();
    EXPECT_EQ(QProcess::execute("import", {"-window", "root", QString::fromStdString(file)}), 0) << file;
}

using AudioLibraryPanelOnScreen = AudioLibraryPanelFixture;

TEST_F(AudioLibraryPanelOnScreen, TheOfflineListWithChipsBadgeSizeAPlayingRowAndTheRemoveQuestion) {
    AudioLibraryItem dawn = libraryItem("dawn", "Dawn Over the Harbour", AudioLibraryItem::Kind::music, 3725,
                                        {{"平静", "Calm", "mood"}, {"海", "Sea", "scene"}, {"吉他", "Guitar", "instrument"},
                                         {"温暖", "Warm", "texture"}, {"慢", "Slow", "tempo"}},
                                        "Mira Holt and the Long Afternoon Ensemble");
    const std::vector<AudioLibraryItem> items = {rainItem(), stormItem(), cafeItem(), dawn,
                                                 libraryItem("loop", "Street Loop", AudioLibraryItem::Kind::music, 42,
                                                             {{"城市", "City", "scene"}}, "Kai")};
    music->writeCachedManifest(manifest(items));
    placeCachedFile(rainItem(), 1'536'000);
    placeCachedFile(stormItem(), 512'000);
    startQuietly(*project, [](TimelineState& s) {
        EditLane lane;
        lane.clips = SharedList<EditClip>({libraryClip("rain", 0, 30), libraryClip("rain", 40, 30), libraryClip("storm", 80, 20)});
        s.audioTracks = SharedList<EditLane>({lane});
    });

    QWidget window;
    window.setWindowTitle("Orvik");
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    AudioLibraryPanel::Options options;
    options.music = music.get();
    options.effects = effects.get();
    options.cache = cache.get();
    options.isChinese = [] { return false; };
    auto* shown = new AudioLibraryPanel(*project, project->clock(), std::move(options), &window);
    column->addWidget(shown);
    window.resize(320, 600);
    window.move(40, 40);
    window.show();
    ASSERT_EQ(fetch.requests.size(), 1u);
    fetch.error(0, "The Internet connection appears to be offline.");
    ASSERT_TRUE(waitFor([&] { return cache->folderBytes() == AudioLibraryCache::totalBytes(folder); }));
    ASSERT_TRUE(waitFor([&] { return shown->downloadsSize()->text() != "\u2014"; }));

    ASSERT_NE(shown->staleBanner(), nullptr);
    EXPECT_TRUE(shown->creditsBadge()->isVisible());
    EXPECT_EQ(shown->creditsBadge()->text(), "2");
    EXPECT_EQ(shown->downloadsSize()->text().toStdString(),
              AudioLibraryPanel::sizeText(AudioLibraryCache::totalBytes(folder)));
    ASSERT_EQ(shown->chips().size(), 9u);
    EXPECT_EQ(shown->chips()[0]->text(), "Calm");

    // The first row as it shows an audition a quarter played (the player itself is not run:
    // its file here is no audio).
    AudioLibraryRow* rain = shown->list()->row("rain");
    ASSERT_NE(rain, nullptr);
    rain->showStatus(AudioLibraryRow::Status{true, false, 0.25, false, true});
    grabScreen("offline-list");

    // A chip on narrows the list.
    shown->chips()[0]->click();
    EXPECT_EQ(shown->list()->items().size(), 3u);
    grabScreen("calm-chip");
    shown->chips()[0]->click();

    shown->downloadsButton()->click();
    ASSERT_NE(shown->clearConfirmation(), nullptr);
    grabScreen("remove-question");
    shown->clearConfirmation()->findChild<QPushButton*>("remove")->click();
    EXPECT_TRUE(waitFor([&] { return !shown->downloadsButton()->isVisible(); }));
    grabScreen("after-remove");
}

}  // namespace
}  // namespace tavlen::testing
