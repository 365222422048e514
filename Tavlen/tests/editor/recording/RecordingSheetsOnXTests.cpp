// The partial-result sheet on a real X server with a window manager: a dialog that belongs to
// its editor window (transient for it, modal) and blocks that window only, placed at the top of
// the window, which Escape from the keyboard does not take away and a click on "Add to
// timeline" decides. The screen is grabbed with ImageMagick's import.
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
    SheetWindow& w = openWindow(*main, EditorHost::mainWindow);
    w.window->move(200, 120);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    recordPartially(*main);
    QDialog* sheet = open[0]->sheets->partialSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    const std::string transient = tool({"xprop", "-id", hexID(sheet->winId()), "WM_TRANSIENT_FOR", "_NET_WM_STATE"});
    EXPECT_NE(transient.find(hexID(w.window->winId())), std::string::npos) << transient;
    EXPECT_NE(transient.find("_NET_WM_STATE_MODAL"), std::string::npos) << transient;
    EXPECT_EQ(QApplication::activeModalWidget(), sheet);
    // Its frame hangs from the top of its window's content, centred; no title bar is covered.
    ASSERT_TRUE(settlesTo([&] { return sheet->frameGeometry().top() == w.window->geometry().top(); }))
        << sheet->frameGeometry().top() << " " << w.window->geometry().top();
    EXPECT_NEAR(sheet->frameGeometry().center().x(), w.window->geometry().center().x(), 2);

    const auto file = shotFolder("orvik-recorder-shots") / "partial-result-sheet-x11.png";
    tool({"import", "-window", "root", file.string()});
    EXPECT_TRUE(std::filesystem::exists(file));

    // Escape from the keyboard does not take the decision away.
    sheet->activateWindow();
    ASSERT_TRUE(settlesTo([&] { return QApplication::activeWindow() == sheet; }));
    tool({"xdotool", "key", "--window", std::to_string(sheet->winId()), "Escape"});
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(recorder->pendingPartial());

    QPushButton* add = open[0]->sheets->partialContent()->button(ScreenRecordingSheetChoice::addToTimeline);
    const QPoint at = add->mapToGlobal(add->rect().center());
    tool({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    ASSERT_TRUE(settlesTo([&] { return !recorder->pendingPartial(); }));
    EXPECT_EQ(main->state().mainClips.size(), 1u);
    EXPECT_TRUE(settlesTo([&] { return !open[0]->sheets->partialSheet(); }));
}

}  // namespace
}  // namespace tavlen
