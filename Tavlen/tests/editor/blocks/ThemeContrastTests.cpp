// Every colour theme stays readable, judged on the drawn pixels: the playhead against the rows
// it crosses (empty and over a clip), a clip's name against its block (names of round letters,
// at every eighth of a pixel a block may start on), and a disabled button's
// text against the button, which must also look unlike the enabled one.
#include "model/rules/ClipBlockRules.h"
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"
#include "Tavlen/tests/editor/blocks/ClipBlockFixture.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QPainter>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tavlen::testing {
namespace {

QColor pixelAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// The largest contrast against `ground` of any pixel inside `area`.
double strongest(const QImage& image, QRect area, const QColor& ground) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, AppThemes::contrastRatio(pixelAt(image, x, y), ground));
    return best;
}

// The colour most pixels of `image` have: a button's face.
QColor mostCommon(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
}

class ThemeContrast : public ClipBlockFixture {};

TEST_F(ThemeContrast, PlayheadColoursAndReadableNamesAndDisabledControlsInEveryTheme) {
    TimelineState s;
    s.mainClips = {movieClip(0, 4, "/nowhere/Beach Walk Beach Walk.mov")};
    setState(s);
    const TimelineItems rowItems = items(row(TrackSlot::main(), 60));
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        QImage image(640, 64, QImage::Format_RGB32);
        image.fill(AppThemes::windowBackground(theme));
        {
            QPainter p(&image);
            TimelinePaintContext context;
            context.pps = 100;
            context.exposed = QRectF(0, 0, 640, 64);
            context.theme = theme;
            for (const auto& item : rowItems) item->paint(p, context);
            for (const double time : {2.5, 5.5})
                TimelinePlayheadLines::paint(p, time, std::nullopt, 100, QRectF(0, 0, 640, 64), theme);
        }
        image.save(QDir::tempPath() + "/orvik-theme-row-" + QString::fromUtf8(AppThemes::rawValue(theme).data()) + ".png");
        // Over the clip (2.5 s) and over the empty row (5.5 s): the theme's line colour, white in
        // the classic theme whatever the desktop's ground, the forest accent reading on its rows.
        for (const int x : {250, 550}) {
            EXPECT_EQ(pixelAt(image, x, 40), theme == AppTheme::classic ? QColor(Qt::white) : AppThemes::accentColor(theme))
                << "playhead at x " << x;
            if (theme == AppTheme::forest) {
                EXPECT_GE(AppThemes::contrastRatio(pixelAt(image, x, 40), pixelAt(image, x + 10, 40)),
                          AppThemes::kLineContrast)
                    << "playhead at x " << x;
            }
        }
        // The name in the label row, against the block a little past its end.
        const QColor block = pixelAt(image, 380, 8);
        EXPECT_GE(strongest(image, QRect(5, 3, 140, int(ClipBlockRules::labelHeight) - 5), block),
                  AppThemes::kTextContrast)
            << "clip name";

        const QPalette palette = AppThemes::palette(theme, QApplication::palette());
        auto grabButton = [&](bool enabled) {
            QPushButton button("Upscale");
            button.setPalette(palette);
            button.setEnabled(enabled);
            button.resize(120, 30);
            return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage disabled = grabButton(false), enabled = grabButton(true);
        const QColor face = mostCommon(disabled);
        const QRect inside = disabled.rect().adjusted(6, 6, -6, -6);
        EXPECT_GE(strongest(disabled, inside, face), AppThemes::kTextContrast) << "disabled text";
        // Disabled reads as disabled: its strongest ink is clearly fainter than the enabled one's.
        EXPECT_GT(strongest(enabled, inside, mostCommon(enabled)), strongest(disabled, inside, face) * 1.3);
    }
}

// A clip's name is small type on its block: wherever the block starts (its edge rarely on a whole
// pixel) and whatever letters it has (round ones draw fainter than stems), its darkest pixels
// read at text contrast on the block, in every theme.
TEST_F(ThemeContrast, AClipsNameReadsWhereverItsBlockStarts) {
    const char* names[] = {"cocoa", "eco", "sunset", "Holiday_trip", "IMG_0042", "Beach Walk"};
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic})
        for (const char* name : names)
            for (int eighth = 0; eighth < 8; ++eighth) {
                const double x = 20 + eighth / 8.0;
                SCOPED_TRACE(std::string(AppThemes::rawValue(theme)) + ", " + name + " at x " + std::to_string(x));
                TimelineState s;
                s.mainClips = {movieClip(x / 100, 4, std::string("/nowhere/") + name + ".mov")};
                setState(s);
                const TimelineItems rowItems = items(row(TrackSlot::main(), 60));
                QImage image(640, 64, QImage::Format_RGB32);
                image.fill(AppThemes::windowBackground(theme));
                {
                    QPainter p(&image);
                    TimelinePaintContext context;
                    context.pps = 100;
                    context.exposed = QRectF(0, 0, 640, 64);
                    context.theme = theme;
                    for (const auto& item : rowItems) item->paint(p, context);
                }
                const QColor block = pixelAt(image, 380, 8);
                EXPECT_GE(strongest(image, QRect(24, 3, 100, int(ClipBlockRules::labelHeight) - 5), block),
                          AppThemes::kTextContrast);
            }
}

// A dark desktop palette, for the classic theme, which follows the desktop.
QPalette themeContrastDarkDesktop() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(38, 38, 40));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(50, 50, 54));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    dark.setColor(QPalette::Highlight, QColor(90, 140, 210));
    dark.setColor(QPalette::HighlightedText, QColor(235, 235, 235));
    dark.setColor(QPalette::PlaceholderText, QColor(120, 120, 120));
    dark.setColor(QPalette::Link, QColor(60, 110, 200));
    dark.setColor(QPalette::ToolTipBase, QColor(50, 50, 50));
    dark.setColor(QPalette::ToolTipText, QColor(200, 200, 200));
    return dark;
}

// Every ink of every theme's palette against each ground it is drawn on, in every group:
// selected rows, secondary text, links, tooltips and disabled controls included; and a
// disabled control's ink is clearly fainter than the enabled one's.
TEST(ThemePalette, EveryInkReadsOnItsGroundInEveryTheme) {
    app();
    const std::pair<const char*, QPalette> desktops[] = {{"the style's own", QApplication::style()->standardPalette()},
                                                         {"a dark desktop", themeContrastDarkDesktop()}};
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},     {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},    {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::PlaceholderText, QPalette::Base},
        {QPalette::PlaceholderText, QPalette::Window}, {QPalette::Link, QPalette::Base},
        {QPalette::Link, QPalette::Window},           {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic})
        for (const auto& [desktop, base] : desktops) {
            const QPalette palette = AppThemes::palette(theme, base);
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                for (const auto& [ink, ground] : pairs) {
                    const QColor under = AppThemes::composite(palette.color(group, ground), QColor(Qt::white));
                    const QColor over = AppThemes::composite(palette.color(group, ink), under);
                    EXPECT_GE(AppThemes::contrastRatio(over, under), AppThemes::kTextContrast)
                        << AppThemes::rawValue(theme) << " over " << desktop << ", group " << int(group) << ": ink "
                        << over.name().toStdString() << " (role " << int(ink) << ") on " << under.name().toStdString()
                        << " (role " << int(ground) << ")";
                }
            for (const auto& [ink, ground] : {std::pair{QPalette::ButtonText, QPalette::Button},
                                              std::pair{QPalette::WindowText, QPalette::Window}}) {
                const double enabled = AppThemes::contrastRatio(palette.color(QPalette::Active, ink),
                                                                palette.color(QPalette::Active, ground));
                const double disabled = AppThemes::contrastRatio(palette.color(QPalette::Disabled, ink),
                                                                 palette.color(QPalette::Disabled, ground));
                EXPECT_LT(disabled * 1.3, enabled) << AppThemes::rawValue(theme) << " over " << desktop
                                                   << ": a disabled control looks enabled (role " << int(ink) << ")";
            }
        }
}

}  // namespace
}  // namespace tavlen::testing
