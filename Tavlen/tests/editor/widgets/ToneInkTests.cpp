// A view's own text tones (warnings, errors, successes, faint captions) read on their ground in
// every theme, keep their colour where it already reads, and follow a theme chosen later.
#include "Tavlen/editor/widgets/ToneInk.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/widgets/ToneInkMatch.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

#include <string>

namespace tavlen::testing {
namespace {

QPalette darkDesktop() {
    QPalette dark;
    // Only the first entry spells out std::pair: the list's element type is deduced from it, and
    // the braced entries after it convert to that type.
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 48)}, {QPalette::WindowText, QColor(220, 220, 220)},
                                {QPalette::Base, QColor(30, 30, 30)}, {QPalette::Text, QColor(230, 230, 230)},
                                {QPalette::Button, QColor(50, 50, 54)}, {QPalette::ButtonText, QColor(220, 220, 220)}})
        dark.setColor(role, colour);
    return dark;
}

struct Look {
    const char* name;
    QPalette palette;
};

// Needs the application to exist, since it asks QApplication for its style, so each test calls
// app() first. The order matters too: the last look is the dark one, which looks().back() relies
// on.
std::vector<Look> looks() {
    const QPalette style = QApplication::style()->standardPalette();
    return {{"forest", AppThemes::palette(AppTheme::forest, style)},
            {"classic", AppThemes::palette(AppTheme::classic, style)},
            {"classic on a dark desktop", AppThemes::palette(AppTheme::classic, darkDesktop())}};
}

TEST(ToneInk, EveryToneReadsInEveryThemeAndFollowsTheNext) {
    app();
    struct Tone {
        const char* name;
        QColor colour;
        QPalette::ColorRole ink;
    };
    QColor faint(25, 34, 29);
    // The caption is translucent, so its colour depends on what it is laid over. Its saturation is
    // about 67 of 255 ((34 - 25) / 34), below the 96 at which readsInTone compares hues, so only
    // its contrast is checked.
    faint.setAlphaF(0.45f);
    const Tone tones[] = {
        {"the notice's orange", QColor(255, 149, 0), QPalette::WindowText},
        {"an error's red", QColor(0xd0, 0x30, 0x30), QPalette::WindowText},
        {"a success's green", QColor(0x24, 0x8A, 0x3D), QPalette::WindowText},
        {"a faint caption", faint, QPalette::WindowText},
        {"a list row's red", QColor(0xe0, 0x3b, 0x3b), QPalette::Text},
        {"a destructive button's red", QColor(0xc0, 0x39, 0x2b), QPalette::ButtonText},
    };
    const std::vector<Look> all = looks();
    for (const Tone& tone : tones)
        for (std::size_t first = 0; first < all.size(); ++first) {
            SCOPED_TRACE(std::string(tone.name) + " in " + all[first].name);
            QWidget window;
            window.setPalette(all[first].palette);
            QPushButton* label = new QPushButton("Could not read two files.", &window);
            // Called once for each label. The checks after disabling and after the theme change
            // run without a second call, so the ink has to adapt by itself.
            keepToneInk(label, tone.colour, tone.ink);
            EXPECT_TRUE(readsInTone(*label, tone.colour, tone.ink));
            // A tone that reads already, as small type needs, is kept as it is.
            const QColor under = label->palette().color(tone.ink == QPalette::ButtonText ? QPalette::Button
                                                        : tone.ink == QPalette::Text   ? QPalette::Base
                                                                                       : QPalette::Window);
            // Layers are flattened from the bottom up, white, window, then the role's own ground,
            // as readsInTone does, so a translucent palette colour gives the same ground in both.
            const QColor ground = AppThemes::composite(under, AppThemes::composite(label->palette().color(QPalette::Window), Qt::white));
            if (AppThemes::contrastRatio(AppThemes::composite(tone.colour, ground), ground) >= AppThemes::kSmallTextContrast) {
                EXPECT_EQ(label->palette().color(tone.ink), AppThemes::composite(tone.colour, ground));
            }
            // Disabled: readable on the disabled ground too.
            label->setEnabled(false);
            // QWidget::palette() answers from the disabled group while the widget is disabled, so
            // this reads other colours than the check above.
            EXPECT_TRUE(readsInTone(*label, tone.colour, tone.ink)) << "disabled";
            label->setEnabled(true);

            // Another theme chosen later: the window's palette changes, the tone follows.
            const Look& next = all[(first + 1) % all.size()];
            // The looks are taken in a ring: forest to classic, classic to the dark desktop, and
            // that back to forest. No events are turned before the check, so the ink must follow
            // within setPalette.
            window.setPalette(next.palette);
            EXPECT_TRUE(readsInTone(*label, tone.colour, tone.ink)) << "after switching to " << next.name;
        }
}

TEST(ToneInk, NoToneGivesBackTheSurroundingsInk) {
    app();
    for (const Look& look : looks()) {
        SCOPED_TRACE(look.name);
        QWidget window;
        window.setPalette(look.palette);
        QLabel* outcome = new QLabel("Generated 3 cues.", &window);
        keepToneInk(outcome, QColor(0xd0, 0x30, 0x30));
        // Shows that the red took hold; without this the equality after clearing it would prove
        // nothing.
        EXPECT_NE(outcome->palette().color(QPalette::WindowText), window.palette().color(QPalette::WindowText));
        keepToneInk(outcome, QColor());
        EXPECT_EQ(outcome->palette().color(QPalette::WindowText), window.palette().color(QPalette::WindowText));
        // A colour left behind on the label itself would stay as it was here while the window's
        // changed.
        window.setPalette(looks().back().palette);
        EXPECT_EQ(outcome->palette().color(QPalette::WindowText), window.palette().color(QPalette::WindowText))
            << "and it follows the theme";
    }
}

}  // namespace
}  // namespace tavlen::testing
