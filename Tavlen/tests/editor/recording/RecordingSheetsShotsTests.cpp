// Pictures of the recorder's decision sheets over a real editor window, as a person sees them:
// the incomplete recording, a recovered recording and a recovered microphone file. Saved to
// the "orvik-recorder-shots" folder (TAVLEN_SHOTS names another). Also: the editor's own
// sheets start the launch-time check when the main window's editor comes on screen, and a
// project window's do not.
#include "Tavlen/editor/recording/ScreenRecordingPartialSheet.h"
#include "Tavlen/editor/recording/ScreenRecordingRecoverySheet.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/recording/RecordingSheetsTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>

namespace tavlen {
namespace {

using namespace tavlen::testing;
using Choice = ScreenRecordingSheetChoice;

class RecordingSheetsOnAnEditor : public RecordingSheetsFixture {
protected:
    // The main window with the real editor of the main project and its sheets.
    ScreenRecordingSheets* openEditor() {
        editorWindow = std::make_unique<QMainWindow>();
        editor = new VideoEditView(*main, EditorHost::mainWindow, nullptr, {});
        editorWindow->setCentralWidget(editor);
        editorWindow->resize(1200, 720);
        ScreenRecordingSheets::Services services;
        services.primary = [this]() -> VideoEditProject* { return projects->primary(); };
        sheets = ScreenRecordingSheets::attach(*editor, *recorder, services);
        editorWindow->show();
        drain();
        return sheets;
    }
    void TearDown() override {
        editorWindow.reset();
        RecordingSheetsFixture::TearDown();
    }
    // The window with its sheet where the presenter put it, as one picture.
    QImage shoot(QDialog* sheet, const char* name) {
        drain();
        QImage picture = editorWindow->grab().toImage();
        const QPoint at = sheet->pos() - editorWindow->geometry().topLeft();
        QPainter p(&picture);
        p.fillRect(QRect(at + QPoint(0, 3), sheet->size()), QColor(0, 0, 0, 50));  // its shadow
        p.drawPixmap(at, sheet->grab());
        p.setPen(QColor(0, 0, 0, 90));
        p.drawRect(QRect(at, sheet->size()).adjusted(0, 0, -1, -1));
        p.end();
        const auto file = shotFolder("orvik-recorder-shots") / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
        return picture;
    }

    std::unique_ptr<QMainWindow> editorWindow;
    VideoEditView* editor = nullptr;
    ScreenRecordingSheets* sheets = nullptr;
};

TEST_F(RecordingSheetsOnAnEditor, ThePartialResultSheet) {
    openEditor();
    recordPartially(*main);
    QDialog* sheet = sheets->partialSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), editorWindow.get());
    EXPECT_EQ(sheet->width(), ScreenRecordingPartialSheet::kWidth);
    const QImage picture = shoot(sheet, "partial-result-sheet.png");
    EXPECT_FALSE(picture.isNull());
    // As a sheet: at the top of the window, centred.
    const QRect frame = editorWindow->geometry();
    EXPECT_EQ(sheet->frameGeometry().top(), frame.y());
    EXPECT_NEAR(sheet->frameGeometry().center().x(), frame.center().x(), 1);
    // It goes where its window goes.
    editorWindow->move(editorWindow->pos() + QPoint(70, 40));
    editorWindow->resize(1000, 700);
    drain();
    EXPECT_EQ(sheet->frameGeometry().top(), editorWindow->geometry().y());
    EXPECT_NEAR(sheet->frameGeometry().center().x(), editorWindow->geometry().center().x(), 1);
}

TEST_F(RecordingSheetsOnAnEditor, TheRecoverySheetOfAnUnfinishedRecording) {
    plantInterruptedRecording();
    openEditor();  // its appearance runs the check
    ASSERT_TRUE(recorder->pendingRecovery());
    QDialog* sheet = sheets->recoverySheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->width(), ScreenRecordingRecoverySheet::kWidth);
    EXPECT_NE(sheets->recoveryContent()->button(Choice::addToTimeline), nullptr);
    shoot(sheet, "recovery-sheet-recording.png");
}

TEST_F(RecordingSheetsOnAnEditor, TheRecoverySheetOfAMicrophoneFile) {
    plantInterruptedRecording(true);
    openEditor();
    ASSERT_TRUE(recorder->pendingRecovery());
    EXPECT_EQ(recorder->pendingRecovery()->kind, PendingRecovery::Kind::microphoneOnly);
    QDialog* sheet = sheets->recoverySheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    ScreenRecordingRecoverySheet* view = sheets->recoveryContent();
    EXPECT_EQ(view->titleLabel()->text(), "Recover microphone audio");
    EXPECT_EQ(view->button(Choice::addToTimeline), nullptr);
    EXPECT_FALSE(view->lengthRow()->isVisibleTo(view));
    shoot(sheet, "recovery-sheet-microphone.png");

    view->button(Choice::keepFile)->click();
    drain();
    EXPECT_FALSE(recorder->pendingRecovery());
    EXPECT_TRUE(std::filesystem::exists(outFolder() + "/Talk-Mic.m4a"));
}

TEST_F(RecordingSheetsOnAnEditor, AProjectWindowsEditorDoesNotCheck) {
    plantInterruptedRecording();
    editorWindow = std::make_unique<QMainWindow>();
    auto& second = addProject();
    editor = new VideoEditView(second, EditorHost::projectWindow, nullptr, {});
    editorWindow->setCentralWidget(editor);
    ScreenRecordingSheets::attach(*editor, *recorder, {{}, [this]() -> VideoEditProject* { return projects->primary(); }, {}});
    editorWindow->show();
    drain();
    EXPECT_FALSE(recorder->hasAttemptedRecovery());
    EXPECT_FALSE(recorder->pendingRecovery());
}

}  // namespace
}  // namespace tavlen
