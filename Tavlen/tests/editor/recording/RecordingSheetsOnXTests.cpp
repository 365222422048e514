// The partial-result sheet on a real X server with a window manager: a dialog that belongs to
// its editor window (transient for it, modal) and blocks that window's clicks only, hangs from
// the top of the window's content, is not taken away by Escape, and is decided by a click on
// "Add to timeline". The screen is grabbed with ImageMagick's import.
#include "Tavlen/editor/recording/ScreenRecordingPartialSheet.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/recording/RecordingSheetsTestSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <QPushButton>
#include <QTest>

#include <chrono>
#include <sstream>

namespace tavlen {
namespace {

using namespace tavlen::testing;

// Polls `done` while the application works, for at most a generous while.
bool settlesTo(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::string tool(const std::vector<std::string>& argv) { return mediatest::runTool(argv).out; }

std::string hexID(WId id) {
    std::ostringstream s;
    s << "0x" << std::hex << id;
    return s.str();
}

class RecordingSheetsOnX : public RecordingSheetsFixture {
protected:
    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(RecordingSheetsOnX);
        ORVIK_REQUIRE_TOOL("xprop");
        ORVIK_REQUIRE_TOOL("xdotool");
        ORVIK_REQUIRE_TOOL("import");
        RecordingSheetsFixture::SetUp();
    }
};

ORVIK_X_SESSION_CASE(RecordingSheetsOnX)

TEST_F(RecordingSheetsOnX, ThePartialSheetBelongsToItsWindowAndWaitsForTheDecision) {
    // A control in each window, to see which window the sheet blocks.
    int behindClicks = 0, otherClicks = 0;
    const auto addButton = [](SheetWindow& at, int& clicks) {
        auto* b = new QPushButton("Behind", at.window->centralWidget());
        b->move(40, 400);
        QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
        return b;
    };
    SheetWindow& w = openWindow(*main, EditorHost::mainWindow, false);
    w.window->move(200, 120);
    QPushButton* behind = addButton(w, behindClicks);
    w.window->show();
    SheetWindow& other = openWindow(addProject(), EditorHost::projectWindow, false);
    other.window->move(1000, 500);
    QPushButton* otherButton = addButton(other, otherClicks);
    other.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.window.get()));
    const auto clickOn = [](QWidget* target) {
        const QPoint at = target->mapToGlobal(target->rect().center());
        tool({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    };
    recordPartially(*main);
    QDialog* sheet = open[0]->sheets->partialSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    const std::string properties = tool({"xprop", "-id", hexID(sheet->winId()), "WM_TRANSIENT_FOR", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE"});
    EXPECT_NE(properties.find(hexID(w.window->winId())), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_STATE_MODAL"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << properties;
    EXPECT_EQ(QApplication::activeModalWidget(), sheet);
    // Its frame hangs from the top of its window's content, centred; no title bar is covered.
    ASSERT_TRUE(settlesTo([&] { return sheet->frameGeometry().top() == w.window->geometry().top(); }))
        << sheet->frameGeometry().top() << " " << w.window->geometry().top();
    EXPECT_NEAR(sheet->frameGeometry().center().x(), w.window->geometry().center().x(), 2);

    const auto file = shotFolder("orvik-recorder-shots") / "partial-result-sheet-x11.png";
    tool({"import", "-window", "root", file.string()});
    EXPECT_TRUE(std::filesystem::exists(file));

    // The sheet's window takes no clicks; the other window does.
    clickOn(otherButton);
    ASSERT_TRUE(settlesTo([&] { return otherClicks == 1; }));
    clickOn(behind);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(behindClicks, 0);

    // Escape from the keyboard does not take the decision away.
    sheet->activateWindow();
    ASSERT_TRUE(settlesTo([&] { return QApplication::activeWindow() == sheet; }));
    tool({"xdotool", "key", "--window", std::to_string(sheet->winId()), "Escape"});
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(recorder->pendingPartial());

    clickOn(open[0]->sheets->partialContent()->button(ScreenRecordingSheetChoice::addToTimeline));
    ASSERT_TRUE(settlesTo([&] { return !recorder->pendingPartial(); }));
    EXPECT_EQ(main->state().mainClips.size(), 1u);
    EXPECT_TRUE(settlesTo([&] { return !open[0]->sheets->partialSheet(); }));
    // Its window takes clicks again.
    clickOn(behind);
    EXPECT_TRUE(settlesTo([&] { return behindClicks == 1; }));
}

}  // namespace
}  // namespace tavlen
