#include "Tavlen/editor/widgets/ToneInk.h"

#include "Tavlen/editor/widgets/RedrawWatcher.h"

#include "Tavlen/editor/workspace/AppTheme.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tavlen {
namespace {

constexpr QPalette::ColorRole kToneInks[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
constexpr QPalette::ColorGroup kToneGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// The widget's tone for one ink role, under a property of its own.
QByteArray toneProperty(QPalette::ColorRole ink) { return "orvikToneInk" + QByteArray::number(int(ink)); }

// The alpha of the widget's secondary ink for one role, under a property of its own.
QByteArray secondaryProperty(QPalette::ColorRole ink) { return "orvikSecondaryInk" + QByteArray::number(int(ink)); }

QPalette::ColorRole toneGroundOf(QPalette::ColorRole ink) {
    switch (ink) {
    case QPalette::ButtonText: return QPalette::Button;
    case QPalette::Text: return QPalette::Base;
    default: return QPalette::Window;
    }
}

void applyToneInk(QWidget* widget) {
    const QPalette now = widget->palette();
    QPalette wanted = now;
    const QPalette around = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
    for (const QPalette::ColorRole ink : kToneInks) {
        if (const QVariant alpha = widget->property(secondaryProperty(ink).constData()); alpha.isValid()) {
            const QPalette::ColorRole ground = toneGroundOf(ink);
            for (const QPalette::ColorGroup group : kToneGroups) {
                const QColor window = AppThemes::windowGround(now, group);
                const QColor under = AppThemes::composite(now.color(group, ground), window);
                const QColor faint = AppThemes::secondaryInk(around.color(group, ink), alpha.toDouble(), under);
                wanted.setColor(group, ink, group == QPalette::Disabled ? AppThemes::disabledInk(faint, under) : faint);
            }
            continue;
        }
        const QVariant kept = widget->property(toneProperty(ink).constData());
        if (!kept.isValid()) continue;
        const QColor tone = kept.value<QColor>();
        if (tone.isValid()) {
            wanted = toneInkPalette(wanted, tone, ink);
            continue;
        }
        // No tone: the ink of the surroundings, as if none had been set.
        for (const QPalette::ColorGroup group : kToneGroups) wanted.setColor(group, ink, around.color(group, ink));
    }
    // Setting the same colours again would only ask for one more palette change.
    for (const QPalette::ColorRole ink : kToneInks)
        for (const QPalette::ColorGroup group : kToneGroups)
            if (now.color(group, ink) != wanted.color(group, ink)) {
                widget->setPalette(wanted);
                return;
            }
}

// One watcher for every toned widget: it holds no state of its own.
RedrawWatcher& toneInkWatcher() {
    static RedrawWatcher* watcher = new RedrawWatcher({QEvent::PaletteChange}, applyToneInk);
    return *watcher;
}

constexpr const char* kWatchedProperty = "orvikToneInkWatched";

}  // namespace

QPalette toneInkPalette(const QPalette& palette, const QColor& tone, QPalette::ColorRole ink) {
    QPalette out = palette;
    const QPalette::ColorRole ground = toneGroundOf(ink);
    for (const QPalette::ColorGroup group : kToneGroups) {
        // A see-through ground (the classic theme's fields and buttons) shows the window behind it.
        const QColor window = AppThemes::windowGround(palette, group);
        const QColor under = AppThemes::composite(palette.color(group, ground), window);
        // Tones mark captions and notes, small type whose drawn pixels fall short of the ink.
        const QColor readable = AppThemes::readableInk(tone, under, AppThemes::kSmallTextContrast);
        out.setColor(group, ink, group == QPalette::Disabled ? AppThemes::disabledInk(readable, under) : readable);
    }
    return out;
}

namespace {
void watch(QWidget* widget) {
    if (widget->property(kWatchedProperty).toBool()) return;
    widget->setProperty(kWatchedProperty, true);
    widget->installEventFilter(&toneInkWatcher());
}
}  // namespace

void keepToneInk(QWidget* widget, const QColor& tone, QPalette::ColorRole ink) {
    if (!widget) return;
    widget->setProperty(secondaryProperty(ink).constData(), QVariant());
    widget->setProperty(toneProperty(ink).constData(), tone);
    watch(widget);
    applyToneInk(widget);
}

void keepSecondaryInk(QWidget* widget, double alpha, QPalette::ColorRole ink) {
    if (!widget) return;
    widget->setProperty(toneProperty(ink).constData(), QVariant());
    widget->setProperty(secondaryProperty(ink).constData(), alpha);
    watch(widget);
    applyToneInk(widget);
}

}  // namespace tavlen
