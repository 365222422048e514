#include "Tavlen/media/text/TextRenderStore.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>

using namespace tavlen;

namespace {

class TextRenderStoreTest : public ::testing::Test {
protected:
    void SetUp() override { texttest::app(); }
    TextRenderStore store;
};

// Pictures share their pixels when they come from one stored entry.
bool samePicture(const std::optional<RenderedText>& a, const std::optional<RenderedText>& b) {
    return a && b && a->image.constBits() == b->image.constBits();
}

}  // namespace

TEST_F(TextRenderStoreTest, OneFrameIntervalAndOneWholePixelSizeShareAPicture) {
    TextOverlay o = texttest::overlay("Cached", 0, 5);
    o.animation.entrance = TextAnimationKind::fade;
    o.animation.entranceDuration = 2;
    const auto a = store.render(o, ProjectFrameRate::fps30, 1920, 1080, 1.000);
    EXPECT_TRUE(samePicture(a, store.render(o, ProjectFrameRate::fps30, 1920, 1080, 1.030)));
    EXPECT_FALSE(samePicture(a, store.render(o, ProjectFrameRate::fps30, 1920, 1080, 1.034)));

    const auto wide = store.render(o, ProjectFrameRate::fps30, 1919.7, 1080, 3);
    EXPECT_TRUE(samePicture(wide, store.render(o, ProjectFrameRate::fps30, 1919.2, 1080, 3)));

    TextOverlay moved = o;
    moved.row = 3;
    EXPECT_FALSE(samePicture(store.render(o, ProjectFrameRate::fps30, 1920, 1080, 3),
                             store.render(moved, ProjectFrameRate::fps30, 1920, 1080, 3)));
}

TEST_F(TextRenderStoreTest, BlankOverlaysAreNotStoredAndAFullTableEmpties) {
    EXPECT_FALSE(store.render(texttest::overlay("  "), ProjectFrameRate::fps24, 1920, 1080, 0));
    EXPECT_EQ(store.count(), 0u);
    TextOverlay o = texttest::overlay("n", 0, 100);
    o.style.fontSize = 20;
    for (int frame = 0; frame < 64; ++frame) store.render(o, ProjectFrameRate::fps24, 640, 360, frame / 24.0);
    EXPECT_EQ(store.count(), 64u);
    store.render(o, ProjectFrameRate::fps24, 640, 360, 64 / 24.0);
    EXPECT_EQ(store.count(), 1u);
}

// A page of text is drawn off the main thread: the first ask gives a stand-in at once (nothing:
// the text has no earlier picture), the ready call follows, and the picture then is the one a
// direct render gives. A later edit of the text keeps showing the last picture until the new
// one is in.
TEST_F(TextRenderStoreTest, APageOfTextIsDrawnOffTheMainThreadAndThenShown) {
    std::string page;
    for (int i = 0; page.size() < TextRenderStore::kBackgroundBytes + 100; ++i) page += "word" + std::to_string(i % 97) + " ";
    TextOverlay o = texttest::overlay(page, 0, 5);
    o.style.fontSize = 12;
    int ready = 0;
    store.setReady([&] { ++ready; });
    const auto waitReady = [&](int count) {
        QElapsedTimer waited;
        waited.start();
        while (ready < count && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return ready >= count;
    };

    bool standIn = false;
    EXPECT_FALSE(store.render(o, ProjectFrameRate::fps30, 640, 360, 1, &standIn));
    EXPECT_TRUE(standIn);
    EXPECT_TRUE(store.isDrawing());
    ASSERT_TRUE(waitReady(1));
    EXPECT_FALSE(store.isDrawing());
    const auto direct = RenderedText::render(o, TextAnimationState::evaluate(o, ProjectFrameRate::fps30, 1, 360), 640, 360);
    ASSERT_TRUE(direct);
    const auto shown = store.render(o, ProjectFrameRate::fps30, 640, 360, 1, &standIn);
    EXPECT_FALSE(standIn);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->image, direct->image);
    EXPECT_EQ(shown->origin, direct->origin);

    TextOverlay edited = o;
    edited.text = "Changed " + page;
    const auto meanwhile = store.render(edited, ProjectFrameRate::fps30, 640, 360, 1, &standIn);
    EXPECT_TRUE(standIn);
    EXPECT_TRUE(samePicture(meanwhile, shown));
    ASSERT_TRUE(waitReady(2));
    const auto after = store.render(edited, ProjectFrameRate::fps30, 640, 360, 1, &standIn);
    EXPECT_FALSE(standIn);
    ASSERT_TRUE(after);
    EXPECT_NE(after->image, shown->image);
}

// A long text of spaces draws nothing, and is not drawn again at every ask.
TEST_F(TextRenderStoreTest, ALongBlankTextIsDrawnOnce) {
    TextOverlay o = texttest::overlay(std::string(TextRenderStore::kBackgroundBytes + 10, ' '), 0, 5);
    int ready = 0;
    store.setReady([&] { ++ready; });
    EXPECT_FALSE(store.render(o, ProjectFrameRate::fps30, 640, 360, 1));
    QElapsedTimer waited;
    waited.start();
    while (ready < 1 && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(ready, 1);
    bool standIn = true;
    EXPECT_FALSE(store.render(o, ProjectFrameRate::fps30, 640, 360, 1, &standIn));
    EXPECT_FALSE(standIn);
    EXPECT_FALSE(store.isDrawing());
}
