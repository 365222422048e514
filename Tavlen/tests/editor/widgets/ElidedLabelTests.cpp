// The one-line label that shortens its text: where it cuts, when the full text is its tooltip,
// and how narrow a layout may make it.
#include "Tavlen/editor/widgets/ElidedLabel.h"

#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

// Resizes a shown label around the width of one long text and compares what it displays with its
// tooltip and its full text. The first test goes from wide to narrow and back in each elide mode;
// the second does so with a tooltip set from outside. The text's first and last words are what the
// tests look for to tell which end was cut.
const QString kLong = QStringLiteral("the beginning of a rather long line of text that ends here");

TEST(ElidedLabel, CutsWhereItsModeSaysAndShowsTheWholeTextAsItsTooltipOnlyWhenCut) {
    tavlen::testing::ensureApplication();
    struct Case {
        Qt::TextElideMode mode;
        bool keepsStart, keepsEnd;
    };
    const Case cases[] = {{Qt::ElideMiddle, true, true}, {Qt::ElideRight, true, false}, {Qt::ElideLeft, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ElidedLabel label(nullptr, c.mode);
        label.show();  // a hidden widget hears of its new size only when shown
        label.setFullText(kLong);
        // The size hint has room for the whole text, so nothing is cut yet.
        label.resize(label.sizeHint());
        EXPECT_EQ(label.text(), kLong);
        EXPECT_TRUE(label.toolTip().isEmpty());

        // A third of the text's width forces a cut but leaves room for some words beside the
        // ellipsis, U+2026.
        label.resize(label.fontMetrics().horizontalAdvance(kLong) / 3, label.height());
        EXPECT_NE(label.text(), kLong);
        EXPECT_TRUE(label.text().contains(QChar(0x2026)));
        EXPECT_EQ(label.text().startsWith("the "), c.keepsStart);
        EXPECT_EQ(label.text().endsWith(" here"), c.keepsEnd);
        EXPECT_EQ(label.toolTip(), kLong);
        EXPECT_EQ(label.fullText(), kLong);

        label.resize(label.sizeHint());
        EXPECT_EQ(label.text(), kLong);
        EXPECT_TRUE(label.toolTip().isEmpty()) << "the tooltip goes once the text fits again";
    }
}

TEST(ElidedLabel, AViewWithHelpOfItsOwnKeepsTheTooltipAndMayLetTheLabelShrinkToNothing) {
    tavlen::testing::ensureApplication();
    ElidedLabel label(nullptr, Qt::ElideRight);
    label.show();
    EXPECT_EQ(label.minimumSizeHint().width(), 20);
    label.setFullText(kLong);
    label.resize(label.fontMetrics().horizontalAdvance(kLong) / 3, 20);
    ASSERT_EQ(label.toolTip(), kLong);
    label.setShowsFullTextAsToolTip(false);
    EXPECT_EQ(label.toolTip(), QString()) << "turning the full-text tooltip off takes back the one it had set";
    label.setMinimumTextWidth(0);
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    label.setToolTip("the view's own help");
    // The narrower width makes the label cut its text again, which must not replace the view's own
    // tooltip.
    label.resize(label.fontMetrics().horizontalAdvance(kLong) / 4, 20);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(label.toolTip(), "the view's own help");
    // Now the text fits, the case in which the label would otherwise clear the tooltip.
    label.resize(label.sizeHint());
    EXPECT_EQ(label.toolTip(), "the view's own help");
    // Narrower than a character: nothing but the ellipsis, or nothing at all.
    label.resize(0, 20);
    EXPECT_LE(label.text().size(), 1);
}

}  // namespace
