// Pictures of the recording setup as a person sees it: a display recording, a region with the
// microphone on and a list of devices, and the microphone on with none found. Saved for looking
// at; each must show the whole view at its fixed width.
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/recording/SetupViewFixture.h"
#include "Tavlen/tests/editor/widgets/InkOnGround.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <filesystem>

namespace tavlen {
namespace {

using namespace tavlen::testing;

QImage setupShot(QWidget& view, const char* name) {
    view.show();
    view.adjustSize();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    const auto file = shotFolder("orvik-recorder-shots") / name;
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
    return image;
}

TEST_F(SetupView, PicturesOfTheSetup) {
    const QImage display = setupShot(*view, "setup-display.png");
    EXPECT_EQ(display.width(), ScreenRecordingSetupView::sheetWidth * display.devicePixelRatio());

    find<QComboBox>("sourceKindPicker")->setCurrentIndex(2);
    find<QComboBox>("regionRatioPicker")->setCurrentIndex(1);
    find<QCheckBox>("microphoneToggle")->setChecked(true);
    const QImage region = setupShot(*view, "setup-region-microphone.png");
    EXPECT_GT(region.height(), display.height()) << "the ratio, its hint, the device and its note add rows";

    devices.clear();
    makeView();
    view->show();
    find<QCheckBox>("microphoneToggle")->setChecked(true);
    recorder->report("The screen recording couldn’t start.");
    // A long folder and file name: the name shortens in its middle, the folder at its start.
    const auto deep = std::filesystem::path(outFolder()) / "Client work" / "Quarterly product walkthroughs" / "Takes";
    std::filesystem::create_directories(deep);
    dialogAnswer = (deep / "Walkthrough of the new timeline features for the release notes").string();
    view->chooseOutputLocation();
    setupShot(*view, "setup-no-microphone.png");
}

// Opened again with the microphone remembered on: the device row and every line of its note are
// laid out apart, as the first time.
TEST_F(SetupView, AReopenedSetupShowsTheWholeMicrophoneNoteBelowTheDevice) {
    settings->setValue(ScreenRecordingSetupView::microphoneEnabledKey, true);
    settings->sync();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QImage image = setupShot(*view, round == 2 ? "setup-reopened-microphone.png" : "setup-opened.png");
        auto* row = find<QWidget>("microphoneDeviceRow");
        auto* note = find<QLabel>("microphoneNote");
        ASSERT_TRUE(row->isVisible() && note->isVisible());
        const QRect rowRect(row->mapTo(view.get(), QPoint(0, 0)), row->size());
        const QRect noteRect(note->mapTo(view.get(), QPoint(0, 0)), note->size());
        EXPECT_GE(noteRect.top(), rowRect.bottom()) << "the note starts under the device box";
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "every line of the note has its room";
        EXPECT_LE(noteRect.bottom(), view->height()) << "the note is inside the view";
        view->hide();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
}

// With the microphone on and none found, the note says so in its orange, small type that reads
// on its drawn pixels in every theme.
TEST_F(SetupView, TheNoMicrophoneNoteReadsInEveryTheme) {
    devices.clear();
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        AppThemeStore::shared().setThemeValue(theme);
        makeView();
        view->setPalette(AppThemes::palette(theme, QApplication::style()->standardPalette()));
        view->show();
        find<QCheckBox>("microphoneToggle")->setChecked(true);
        setupShot(*view, theme == AppTheme::forest ? "setup-no-microphone-forest.png" : "setup-no-microphone-classic.png");
        auto* note = find<QLabel>("microphoneNote");
        ASSERT_TRUE(note->isVisible());
        ASSERT_TRUE(note->text().startsWith("No microphone found")) << note->text().toStdString();
        const QImage drawn = note->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GE(inkOnGround(drawn, drawn.rect()), AppThemes::kTextContrast);
        view->hide();
    }
    AppThemeStore::shared().setThemeValue(AppTheme::forest);
}

}  // namespace
}  // namespace tavlen
