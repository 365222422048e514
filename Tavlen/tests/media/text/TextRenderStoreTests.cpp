#include "Tavlen/media/text/TextRenderStore.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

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
