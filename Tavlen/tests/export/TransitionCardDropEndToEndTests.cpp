// A transition card dragged from the editor's transition panel with the real pointer (under a
// private Xvfb with openbox) and dropped on the seam of the main track, then exported: the
// seam's frames match ffmpeg's own xfade of that kind and differ from the cut.
#include "Tavlen/tests/editor/timelineview/TimelineWindowDriver.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "SeamExport.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"
#include "Tavlen/editor/transitions/TransitionCard.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QScrollArea>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

// The seam's sources are made before the session, so that its cases and this process's own
// share them and their exports.
ORVIK_X_SESSION_CASE_AFTER(TransitionCardDrop, SeamExport::folder())

namespace {

// One pair judged by the test. Both members must mean the same picture, since the card is found by
// `kind` and the reference graph is built from `xfade`. The name also ends up in the screenshot's
// file name and in the test's name, so it has to stay within letters, digits and underscores.
struct CardCase {
    ClipTransition kind;
    const char* xfade;
};

// SetUp runs before each of the two kinds, so each drag gets its own project and window, while the
// sources and finished exports in SeamExport's folder are shared.
class TransitionCardDrop : public ::testing::TestWithParam<CardCase> {
protected:
    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(TransitionCardDrop);
    }
};

}  // namespace

TEST_P(TransitionCardDrop, ACardDroppedOnTheSeamExportsAsFfmpegsXfadeOfItsKind) {
    const CardCase c = GetParam();
    VideoEditProject project;
    project.setVideoEngineLocator([] { return std::nullopt; });
    project.setState(SeamExport::state());
    project.setPixelsPerSecond(100);
    EditorWindow window(project);
    ASSERT_NE(window.timeline, nullptr);
    ASSERT_TRUE(window.exposed());

    TransitionCard* card = nullptr;
    for (TransitionCard* each : window.editor->findChildren<TransitionCard*>())
        if (each->kind() == c.kind && each->isVisible()) card = each;
    ASSERT_NE(card, nullptr) << "no card of " << rawValue(c.kind) << " in the panel";
    // The pointer can only press what is on screen, so each scroll area around the card is moved
    // to show it. The events are then turned before the card's global position is read, or the
    // press could aim at its old place.
    for (QWidget* w = card->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(card);
    QCoreApplication::processEvents();

    const TimelineRowLayout* main = window.row(TrackSlot::main());
    ASSERT_NE(main, nullptr);
    const QPoint from = card->mapToGlobal(card->rect().center());
    // At 100 points per second the cut at 3 s lies at 300, so the drop point is 6 points to its
    // right, halfway down the main row.
    const QPoint seam = window.viewport()->mapToGlobal(window.inViewport(QPointF(3 * 100 + 6, main->midY)));
    // The first probe tells that the drag has begun, because the payload is set, and the second
    // that the timeline offers the seam as a target.
    RealPointerDrag drag(
        from, seam, [] { return TransitionDragPayload::current.has_value(); },
        [&] { return window.timeline->interaction().transitionDrop.has_value(); });
    drag.run();
    // The end of the pointer's path is not enough: the payload must be cleared too, or the state
    // could be read while the drag is still open.
    ASSERT_TRUE(waitFor([&] { return drag.done() && !TransitionDragPayload::current; }, 90000))
        << "drag began: " << drag.sawStart() << ", over the seam: " << drag.sawOver();
    EXPECT_TRUE(drag.sawOver());
    ASSERT_TRUE(waitFor([&] { return project.state().mainClips[0].transitionAfter == c.kind; }))
        << "the drop did not apply " << rawValue(c.kind);
    EXPECT_FALSE(window.timeline->interaction().transitionDrop.has_value()) << "the outline stays after the drop";
    EXPECT_FALSE(TransitionDragPayload::current.has_value());
    const double duration = project.state().mainClips[0].transitionDuration;
    // The judged window runs from 3.05 s to 0.05 s before the transition's end, so a length of 0.1
    // s or less would leave it empty. A length of 0.5 s gives 3.05 to 3.45 s.
    ASSERT_GT(duration, 0.1);
    window.shot(QString::fromStdString((fs::temp_directory_path() / ("orvik-card-drop-" + std::string(c.xfade) + ".png")).string()));

    const std::optional<fs::path> exported = SeamExport::exported(project.state());
    ASSERT_TRUE(exported);

    auto judge = [&](const std::string& reference, double from, double to) {
        return SeamExport::meanDifference(*exported, reference, from, to);
    };
    const std::string xfade = xfadeReference(c.xfade, 3, duration, 1, 4);
    // From 1.0 to 1.4 s both the export and the reference show the first source alone, so what
    // differs there is the encoder's loss.
    const double coding = judge(xfade, 1.0, 1.4);
    const double fromXfade = judge(xfade, 3.05, 3 + duration - 0.05);
    const double fromCut = judge(cutReference(3, 1, 4), 3.05, 3 + duration - 0.05);
    std::printf("%s: mean luma difference: coding %.2f, from xfade %.2f, from the cut %.2f\n", c.xfade, coding,
                fromXfade, fromCut);
    // With a coding loss of 2, the seam may differ from the xfade by less than 3.5. An export that
    // ignored the transition would fail both checks, being close to the cut and far from the
    // xfade.
    EXPECT_LT(fromXfade, coding + 1.5) << "the seam is ffmpeg's " << c.xfade << ", within the coding loss";
    EXPECT_GT(fromCut, fromXfade + 10) << "the seam is no cut";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransitionCardDrop,
                         ::testing::Values(CardCase{ClipTransition::crossFade, "fade"},
                                           CardCase{ClipTransition::wipeLeft, "wipeleft"}),
                         [](const auto& info) { return std::string(info.param.xfade); });
