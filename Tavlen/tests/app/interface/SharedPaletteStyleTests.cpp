/*
 * Holds SharedPaletteStyle to what it promises: palettes with equal colours become one object,
 * callers' options stay untouched, short-lived windows don't grow the heap, toolbar arrows equal
 * those of the base style, and disabled controls look disabled. Results are judged by palette
 * cache keys, by heap size and by drawn pixels. Two tests install the style for the whole
 * application and one changes the application's layout direction, so these tests share state
 * through QApplication, which has to exist before a style or widget is made.
 */
#include "Tavlen/app/interface/SharedPaletteStyle.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <string>

namespace {

using tavlen::SharedPaletteStyle;

// Builds a fresh palette on each call, so two calls with the same red give equal colours under
// different cache keys, which is the situation the style has to merge.
QPalette tinted(int red) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(red, 10, 10));
    return p;
}

TEST(SharedPaletteStyle, EqualColoursShareOnePaletteObject) {
    tavlen::testing::ensureApplication();
    const QPalette a = tinted(1), b = tinted(1), other = tinted(2);
    // Were the keys equal already, the next check would pass without any sharing.
    ASSERT_NE(a.cacheKey(), b.cacheKey()) << "two palettes made apart have serial numbers of their own";
    EXPECT_EQ(SharedPaletteStyle::shared(a).cacheKey(), SharedPaletteStyle::shared(b).cacheKey());
    EXPECT_NE(SharedPaletteStyle::shared(a).cacheKey(), SharedPaletteStyle::shared(other).cacheKey());
    // The shared object may be a different one, but its colours must equal those asked for.
    EXPECT_EQ(SharedPaletteStyle::shared(other), other);
}

TEST(SharedPaletteStyle, TheCallersOptionKeepsItsPalette) {
    tavlen::testing::ensureApplication();
    SharedPaletteStyle style;
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 40, 20);
    option.palette = tinted(3);
    // The key identifies the palette object rather than its colours, so it would reveal a shared
    // palette of equal colours left in the option, which comparing colours would miss.
    const qint64 own = option.palette.cacheKey();
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_PushButton, &option, &painter);
    style.drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter);
    EXPECT_EQ(option.palette.cacheKey(), own);
}

// The fault: windows whose widgets have palettes of their own, shown and deleted one after the
// other, each left its controls' picture names in Qt's pixmap cache (about 2.6 KB a window).
TEST(SharedPaletteStyle, WindowsThatComeAndGoLeaveTheHeapAsItWas) {
    tavlen::testing::ensureApplication();
    auto* style = new SharedPaletteStyle;
    // The application takes ownership of the style, so it is not deleted here.
    QApplication::setStyle(style);
    auto window = [](int i) {
        auto w = std::make_unique<QWidget>();
        // Three colour sets rotate, but each window gets a palette object of its own. Without
        // sharing, every window would bring new cache keys and with them new names in the pixmap
        // cache.
        w->setPalette(tinted(i % 3));
        auto* rows = new QVBoxLayout(w.get());
        rows->addWidget(new QScrollBar(Qt::Horizontal));
        rows->addWidget(new QSlider(Qt::Horizontal));
        auto* button = new QToolButton;
        button->setText("x");
        rows->addWidget(button);
        rows->addWidget(new QComboBox);
        w->resize(300, 200);
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        // Rendering into an image makes the controls paint without putting the window on a screen.
        // The window and the controls its layout has given it are deleted on return.
        w->render(&image);
    };
    // A hundred windows first, so that fonts, caches and other one-time allocations are in place
    // before the measurement.
    for (int i = 0; i < 100; ++i) window(i);
    // The bytes the C library's allocator currently has handed out, not the size of the process.
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 500; ++i) window(i);
    const std::size_t after = mallinfo2().uordblks;
    // The limit allows about 524 bytes a window (262144 / 500). A leak of 2.6 KB a window would
    // come to about 1300 KB and fail. The difference in the message is unsigned, but it is printed
    // only on failure, when after is the larger.
    EXPECT_LT(after, before + 256 * 1024) << "the heap grew " << (after - before) / 1024 << " KB over 500 windows";
}

// The toolbars' extension arrows are read without Qt's loader; they must be Fusion's own
// pictures at every size, the right-to-left one included.
TEST(SharedPaletteStyle, ToolbarExtensionArrowsAreFusionsOwn) {
    tavlen::testing::ensureApplication();
    SharedPaletteStyle style(QStyleFactory::create("Fusion"));
    // A separate Fusion instance serves as the reference, so the expected pictures don't pass
    // through the style under test. The factory leaves ownership to the caller.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    struct Case {
        QStyle::StandardPixmap icon;
        Qt::LayoutDirection direction;
        bool withOption;
    };
    const Case cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, false},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft, false},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft, true},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, true},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight, false},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft, true},
    };
    // The direction belongs to the whole application and is put back after the loop, so that later
    // tests don't run mirrored.
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    for (const Case& c : cases) {
        const std::string name = std::to_string(static_cast<int>(c.icon)) +
                                 (c.direction == Qt::RightToLeft ? " right-to-left" : " left-to-right") +
                                 (c.withOption ? " by option" : " by application");
        QStyleOption option;
        option.direction = c.direction;
        // Without an option the application's direction decides; with one, the option's, here
        // against the application's.
        const Qt::LayoutDirection other = c.direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft;
        // In the third case, for example, the option says right-to-left while the application is
        // set left-to-right; a style that ignored the option would return the wrong arrow.
        QGuiApplication::setLayoutDirection(c.withOption ? other : c.direction);
        const QStyleOption* given = c.withOption ? &option : nullptr;
        const QIcon ours = style.standardIcon(c.icon, given);
        const QIcon theirs = fusion->standardIcon(c.icon, given);
        // With no sizes listed, the loop over them would compare nothing and pass.
        ASSERT_FALSE(theirs.availableSizes().isEmpty()) << name;
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << name;
        for (const QSize& size : theirs.availableSizes())
            EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage()) << name << " at " << size.width();
        // Asks by size and mode as a toolbar would, which also covers the disabled and active
        // looks that the loop above leaves out.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
            EXPECT_EQ(ours.pixmap(QSize(16, 16), mode).toImage(), theirs.pixmap(QSize(16, 16), mode).toImage()) << name;
    }
    QGuiApplication::setLayoutDirection(before);
    // Another style's arrows stay that style's.
    SharedPaletteStyle windows(QStyleFactory::create("Windows"));
    // The arrow replacement is meant for Fusion alone, so over the Windows style the icon must
    // have the sizes a plain Windows style gives.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create("Windows"));
    EXPECT_EQ(windows.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).availableSizes(),
              plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).availableSizes());
}

}  // namespace

// A push button and a check box that are off ("Export Subtitle Files" with nothing checked,
// "Translated SRT/VTT" with no translation) are drawn in the theme's fainter ink, yet legible:
// the shared palette once took the enabled group back, and both were drawn as on.
TEST(SharedPaletteStyle, ControlsThatAreOffAreDrawnFainterYetLegible) {
    tavlen::testing::ensureApplication();
    // The widgets below have no style of their own and so draw with the application's.
    QApplication::setStyle(new SharedPaletteStyle(QStyleFactory::create("Fusion")));
    // The darkest or lightest text pixel: the one farthest from the window's ground.
    auto ink = [](QWidget& w, const QColor& ground) {
        w.resize(w.sizeHint());
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        // The image starts out as plain ground, so places the control doesn't paint measure 1:1
        // and never count as ink.
        image.fill(ground);
        w.render(&image);
        QColor farthest = ground;
        // 1 is the lowest possible contrast ratio. A control that drew nothing visible returns the
        // ground itself with 1 and fails the legibility check.
        double most = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const double r = tavlen::AppThemes::contrastRatio(c, ground);
                if (r > most) most = r, farthest = c;
            }
        return std::pair{farthest, most};
    };
    for (const tavlen::AppTheme theme : {tavlen::AppTheme::forest, tavlen::AppTheme::classic}) {
        // One light and one dark desktop colour, since the theme's palette is derived from the
        // desktop's.
        for (const QColor desktop : {QColor(239, 239, 239), QColor(49, 54, 59)}) {
            QPalette base(desktop);
            const QPalette palette = tavlen::AppThemes::palette(theme, base);
            // Taken from the active group and used for both controls, so the two contrasts are
            // measured against the same ground.
            const QColor ground = palette.color(QPalette::Active, QPalette::Window);
            for (const bool box : {false, true}) {
                SCOPED_TRACE(std::string(box ? "check box" : "push button") + " in " +
                             (theme == tavlen::AppTheme::forest ? "forest" : "classic") + " on " +
                             desktop.name().toStdString());
                std::unique_ptr<QWidget> on, off;
                if (box) {
                    on = std::make_unique<QCheckBox>(QStringLiteral("Translated SRT/VTT"));
                    off = std::make_unique<QCheckBox>(QStringLiteral("Translated SRT/VTT"));
                } else {
                    on = std::make_unique<QPushButton>(QStringLiteral("Export Subtitle Files"));
                    off = std::make_unique<QPushButton>(QStringLiteral("Export Subtitle Files"));
                }
                on->setPalette(palette);
                off->setPalette(palette);
                // The pair has the same text and palette, so being disabled is the one difference
                // that can change the ink.
                off->setEnabled(false);
                const auto [onInk, onContrast] = ink(*on, ground);
                const auto [offInk, offContrast] = ink(*off, ground);
                EXPECT_GE(offContrast, 3.0) << offInk.name().toStdString();
                // Off must be clearly fainter, not just different: with off at 4:1, on needs at
                // least 5:1. If both were drawn with the enabled colours the quotient would be 1
                // and fail, even though the legibility check above would pass.
                EXPECT_GE(onContrast / offContrast, 1.25)
                    << "on " << onInk.name().toStdString() << " " << onContrast << ":1, off "
                    << offInk.name().toStdString() << " " << offContrast << ":1";
            }
        }
    }
}
