// Texts on the preview: selecting, moving with the centre snap, the frame box, and the
// inline editor, each gesture one undo step without a preview rebuild.
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "model/project/Localized.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/editor/canvas/CanvasFixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

// Sends simulated mouse and key input to the text canvas and checks the stored texts, the
// selection, the guides, the inline editor and the number of undo steps. Tests begin with two
// texts over a background clip, which some then edit through a second start(). The members hello
// and other keep the values given at set-up, so a gesture's result is read back by id through
// stored(). Points given to at() lie on a 1000 by 500 picture: a centre of (0.3, 0.4) is clicked
// at (300, 200).
class TextCanvas : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        background = clipAt(0, 10, ClipPlacement{0.5, 0.5, 1, 1});
        hello = text("Hello", 0.3, 0.4);
        other = text("World", 0.7, 0.8);
        start([&](TimelineState& s) {
            s.mainClips = {background};
            s.textOverlays = {hello, other};
        });
        // Second 1 lies inside the span of both texts (0 to 5), so both can be hit without a
        // further seek.
        clock->seek(1);
        ASSERT_TRUE(showActive());
    }
    static TextOverlay text(std::string words, double cx, double cy) {
        TextOverlay o;
        o.text = std::move(words);
        o.centerX = cx;
        o.centerY = cy;
        o.boxWidth = 0.4;
        o.timelineStart = 0;
        o.duration = 5;
        o.row = 0;
        return o;
    }
    // Throws on an unknown id, so a text that went missing fails the test instead of being
    // compared as a default one.
    const TextOverlay& stored(const platform::Uuid& id) {
        for (const TextOverlay& t : project->state().textOverlays)
            if (t.id == id) return t;
        throw std::runtime_error("no text");
    }
    // Measured from the stored text at the time of the call, so a rectangle taken before a gesture
    // describes the text only until its size or place changes.
    TextHitGeometry geometry(const platform::Uuid& id) { return TextHitGeometry(stored(id), box()); }
    EditClip background;
    TextOverlay hello, other;
};

TEST_F(TextCanvas, ShowsTextsWithinTheirSpanAndAtThePeek) {
    start([&](TimelineState& s) {
        s.textOverlays[0].timelineStart = 2;
        s.textOverlays[0].duration = 3;
        // Unhidden, the second text would count at 1.99 and 4.99, as its own span is 0 to 5.
        s.textOverlays[1].isHidden = true;
    });
    auto shownAt = [&](double t) {
        clock->seek(t);
        return textCanvas->shownTexts().size();
    };
    // The span holds its start but not its end: 2 + 3 = 5, so the text shows at 2 and 4.99 and is
    // gone at 5.
    EXPECT_EQ(shownAt(1.99), 0u);
    EXPECT_EQ(shownAt(2), 1u);
    EXPECT_EQ(shownAt(4.99), 1u);
    EXPECT_EQ(shownAt(5), 0u);
    // The clock still stands at 5, where nothing shows. The peek time takes precedence until
    // endPeek(), after which the count falls back to 0.
    clock->setPeekTime(3);
    EXPECT_EQ(textCanvas->shownTexts().size(), 1u);
    clock->endPeek();
    EXPECT_EQ(textCanvas->shownTexts().size(), 0u);
}

TEST_F(TextCanvas, ClicksSelectToggleWithShiftOrCtrlAndEmptyPictureReachesTheClips) {
    clickAt(host.get(), at(300, 200));
    EXPECT_EQ(project->selection().textIDs, std::set{hello.id});
    clickAt(host.get(), at(700, 400), Qt::ShiftModifier);
    EXPECT_EQ(project->selection().textIDs, (std::set{hello.id, other.id}));
    // A modified click on a selected text takes it out and leaves the other one selected.
    clickAt(host.get(), at(300, 200), Qt::ControlModifier);
    EXPECT_EQ(project->selection().textIDs, std::set{other.id});
    // Without a modifier the clicked text replaces the whole selection, so the other one drops
    // out.
    clickAt(host.get(), at(300, 200));
    EXPECT_EQ(project->selection().textIDs, std::set{hello.id});
    // This point is right of the first frame (x 100 to 500) and far above the second text (centre
    // y 400), so the click falls through to the clip below.
    clickAt(host.get(), at(520, 60));
    EXPECT_TRUE(project->selection().textIDs.empty());
    EXPECT_EQ(project->selection().clipIDs, std::set{background.id});
}

TEST_F(TextCanvas, TheSelectedTextIsGrabbedAnywhereInItsFrameOthersOnlyOnTheirContent) {
    const TextHitGeometry g = geometry(hello.id);
    // Inside the frame, outside the content: the frame is 400 wide, "Hello" much narrower.
    ASSERT_LT(g.contentInFrame.right() + 10, g.frame.width());
    // The frame ends at 300 + 200 = 500, so this point is at x 495. The check above keeps the
    // content more than 10 points short of that edge.
    const QPointF edge(g.frame.right() - 5, g.frame.center().y());
    EXPECT_FALSE(textCanvas->textAt(edge, box()));
    project->selectTextOverlays({hello.id});
    EXPECT_EQ(textCanvas->textAt(edge, box()), hello.id);
    // Two items selected: no frame area.
    project->selectTextOverlays({hello.id, other.id});
    EXPECT_FALSE(textCanvas->textAt(edge, box()));
}

TEST_F(TextCanvas, ADragSnapsToTheMiddleSelectsTheTextAloneAndIsOneStep) {
    // Both texts start out selected, so the drag has to narrow the selection to the one it moves.
    project->selectTextOverlays({hello.id, other.id});
    const auto generation = project->preview().generation();
    // From x 300 by +195: the proposed 495 lies within 6 of 500.
    press(host.get(), at(300, 200));
    drag(host.get(), at(400, 200));
    EXPECT_FALSE(textCanvas->centerGuides().vertical);
    // The vertical guide shows and the centre is stored as exactly 0.5, although the pointer stops
    // at 495. The height stays at 200, 50 away from the middle, so there is no horizontal guide.
    drag(host.get(), at(495, 200));
    EXPECT_TRUE(textCanvas->centerGuides().vertical);
    EXPECT_FALSE(textCanvas->centerGuides().horizontal);
    release(host.get(), at(495, 200));
    EXPECT_EQ(textCanvas->centerGuides(), TextOverlayCanvas::CenterGuides{});
    EXPECT_DOUBLE_EQ(stored(hello.id).centerX, 0.5);
    EXPECT_DOUBLE_EQ(stored(hello.id).centerY, 0.4);
    EXPECT_EQ(project->selection().textIDs, std::set{hello.id});
    // An unchanged generation shows that the whole drag ran without a preview rebuild.
    EXPECT_EQ(project->preview().generation(), generation);
    EXPECT_EQ(undoSteps(), 1);

    project->undo();
    // Moving by +190 proposes 490, which is 10 from the middle and outside the snap distance, so
    // 0.49 is kept as it is.
    dragFromTo(host.get(), at(300, 200), at(490, 200), 7);
    EXPECT_DOUBLE_EQ(stored(hello.id).centerX, 0.49);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(TextCanvas, ATextOnTheMiddleHeightShowsTheHorizontalGuideFromTheFirstStep) {
    start([&](TimelineState& s) { s.textOverlays[0].centerY = 0.5; });
    press(host.get(), at(300, 250));
    // The text already rests at 250, so a move of 1 stays within the snap distance. The next one,
    // to 258, is 8 away and drops the guide.
    drag(host.get(), at(310, 251));
    EXPECT_TRUE(textCanvas->centerGuides().horizontal);
    drag(host.get(), at(310, 258));
    EXPECT_FALSE(textCanvas->centerGuides().horizontal);
    release(host.get(), at(310, 258));
}

TEST_F(TextCanvas, TheFrameBoxScalesWithinTheFontLimitsAndRotates) {
    start([&](TimelineState& s) { s.textOverlays[0].style.fontSize = 60; });
    project->selectTextOverlays({hello.id});
    // Taken once at font size 60. It stays valid for all three drags because each scaling is
    // undone before the next begins.
    const QRectF f = geometry(hello.id).frame;
    // Bottom-trailing corner far inwards: factor 0.05, the font stops at 12.
    dragFromTo(host.get(), host->at(f.bottomRight()), host->at(f.center() - QPointF(200, 200)));
    EXPECT_DOUBLE_EQ(stored(hello.id).style.fontSize, 12);
    project->undo();
    // With a half width of 200, a drag of 4000 scales by about 20, and 60 times that passes the
    // upper limit of 1000.
    dragFromTo(host.get(), host->at(f.bottomRight()), host->at(f.bottomRight() + QPointF(4000, 2000)));
    EXPECT_DOUBLE_EQ(stored(hello.id).style.fontSize, 1000);
    project->undo();
    EXPECT_DOUBLE_EQ(stored(hello.id).style.fontSize, 60);
    // The knob a quarter turn clockwise, with Shift held: a multiple of 15 (90).
    const QPointF knob(f.center().x(), f.top() - 22);
    // As far from the centre as the knob, but level with it to the right, which makes the drag
    // exactly a quarter turn.
    const QPointF right(f.center().x() + (f.center().y() - knob.y()), f.center().y());
    dragFromTo(host.get(), host->at(knob), host->at(right), 6, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(stored(hello.id).rotationDegrees, 90);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(TextCanvas, ADoubleClickOpensTheEditorUnderTheTextButNotForARollingNumber) {
    TextOverlay number = text("", 0.7, 0.2);
    number.number = NumberRoll{};
    number.number->to = 100;
    start([&](TimelineState& s) { s.textOverlays.push_back(number); });
    doubleClick(host.get(), at(700, 100));
    EXPECT_FALSE(project->textEditingRequest());
    EXPECT_FALSE(textCanvas->editor());

    doubleClick(host.get(), at(300, 200));
    EXPECT_EQ(project->textEditingRequest(), hello.id);
    TextInlineEditor* editor = textCanvas->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->draft(), "Hello");
    const QRectF f = geometry(hello.id).frame;
    // The editor's geometry is in the host's coordinates and the frame's in the picture's, so the
    // picture's corner is subtracted before they are compared.
    const QPointF centre = QRectF(editor->geometry()).center() - host->geometry().videoRect.topLeft();
    EXPECT_NEAR(centre.x(), f.center().x(), 1);
    EXPECT_NEAR(centre.y(), f.bottom() + 46, 1);
    EXPECT_TRUE(editor->field()->hasFocus());
}

TEST_F(TextCanvas, TypingChangesTheTextAtOnceAndReturnMakesOneUndoStep) {
    // The request alone opens the editor; no click is needed.
    project->setTextEditingRequest(hello.id);
    TextInlineEditor* editor = textCanvas->editor();
    ASSERT_TRUE(editor);
    type(editor->field(), "!");
    // The project already holds the draft while the editor is open. Finishing only closes the edit
    // as one step, so a single undo takes back both runs of typing.
    EXPECT_EQ(stored(hello.id).text, "Hello!");
    type(editor->field(), " and more words");
    key(editor->field(), Qt::Key_Return, "\r");
    EXPECT_FALSE(project->textEditingRequest());
    EXPECT_FALSE(textCanvas->editor());
    EXPECT_EQ(stored(hello.id).text, "Hello! and more words");
    EXPECT_EQ(undoSteps(), 1);
    project->undo();
    EXPECT_EQ(stored(hello.id).text, "Hello");
}

TEST_F(TextCanvas, EditingEndsWhenTheFocusLeavesOrTheTextIsNoLongerShown) {
    QLineEdit elsewhere(host.get());
    elsewhere.show();
    project->setTextEditingRequest(hello.id);
    ASSERT_TRUE(textCanvas->editor());
    type(textCanvas->editor()->field(), "?");
    // Losing the focus finishes the edit and keeps what was typed, just as Return does.
    elsewhere.setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(project->textEditingRequest());
    EXPECT_EQ(stored(hello.id).text, "Hello?");
    EXPECT_EQ(undoSteps(), 1);

    project->setTextEditingRequest(hello.id);
    ASSERT_TRUE(textCanvas->editor());
    type(textCanvas->editor()->field(), "!");
    // Second 7 is past the text's end at 5. The editor closes with its text, and the draft is kept
    // as a second undo step.
    clock->seek(7);
    EXPECT_FALSE(textCanvas->editor());
    EXPECT_FALSE(project->textEditingRequest());
    EXPECT_EQ(stored(hello.id).text, "Hello?!");
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(TextCanvas, FinishingWithoutTypingAddsNoStepAndAnEmptyTextStays) {
    project->setTextEditingRequest(hello.id);
    ASSERT_TRUE(textCanvas->editor());
    textCanvas->editor()->doneButton()->click();
    EXPECT_FALSE(project->textEditingRequest());
    // An edit that changed nothing leaves the undo history empty.
    EXPECT_FALSE(project->canUndo());

    project->setTextEditingRequest(hello.id);
    ASSERT_TRUE(textCanvas->editor());
    textCanvas->editor()->field()->selectAll();
    key(textCanvas->editor()->field(), Qt::Key_Backspace);
    textCanvas->editor()->doneButton()->click();
    EXPECT_EQ(stored(hello.id).text, "");
    // Clearing the words does not delete the overlay: both texts are still there, and the clearing
    // is one step.
    EXPECT_EQ(project->state().textOverlays.size(), 2u);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(TextCanvas, TheEditorSpeaksTheInterfaceLanguage) {
    // Set before the editing request, so the editor is created with these words in place.
    setLocalizedLookup([](std::string_view english) {
        if (english == "Text") return std::string("Texto");
        if (english == "Done") return std::string("Listo");
        if (english == "Finish editing this text") return std::string("Terminar de editar este texto");
        return std::string(english);
    });
    project->setTextEditingRequest(hello.id);
    TextInlineEditor* editor = textCanvas->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->field()->placeholderText(), "Texto");
    EXPECT_EQ(editor->doneButton()->text(), "Listo");
    // The button's help is a child object with its own label, so its translation is checked apart
    // from the button's text.
    auto* help = editor->doneButton()->findChild<InstantHelpModifier*>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->label(), "Terminar de editar este texto");
    // The lookup is set through a free function and not on the fixture, so it is taken out again
    // here.
    setLocalizedLookup({});
}

TEST_F(TextCanvas, AnEntranceAnimationMovesTheImageButTheTextIsGrabbedWhereItRests) {
    start([&](TimelineState& s) {
        s.textOverlays[0].animation.entrance = TextAnimationKind::rise;
        s.textOverlays[0].animation.entranceDuration = 2;
    });
    // A tenth of the way through the 2 second entrance the image is still moving, yet the click at
    // the resting centre selects the text.
    clock->seek(0.2);
    clickAt(host.get(), at(300, 200));
    EXPECT_EQ(project->selection().textIDs, std::set{hello.id});
}
