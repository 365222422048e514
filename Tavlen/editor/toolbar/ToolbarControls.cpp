#include "Tavlen/editor/toolbar/ToolbarControls.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "model/project/Localized.h"
#include "model/timeline/TimelineMagnetSymbol.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QKeySequence>
#include <QShortcutEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>

namespace tavlen {

namespace {
constexpr QSize kLabel{20, 18};

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

void setUp(QToolButton* button, const std::string& icon) {
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    button->setMinimumSize(kLabel + QSize(8, 6));
    const QIcon themed = SymbolIcon::icon(icon);
    if (!themed.isNull()) {
        button->setIcon(themed);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    button->setObjectName(fromStd(icon));
}

// The on state: teal in the classic theme, the forest accent in the forest theme (the same
// tint as the timeline's drag and drop feedback).
QColor tint() { return TimelineDropPlaceholder::dropTint(AppThemeStore::shared().theme()); }

// Every press of the control's key acts at once. A button's own shortcut animates a click and
// ignores the key while that animation runs, so a key pressed twice within 100 ms, or held
// down, would act only once.
bool clickOnShortcut(QToolButton* button, QEvent* event) {
    if (event->type() != QEvent::Shortcut) return false;
    const auto* shortcut = static_cast<QShortcutEvent*>(event);
    // A key that two controls of the window claim is left to Qt, which moves the focus between them.
    if (shortcut->isAmbiguous() || shortcut->key() != button->shortcut()) return false;
    if (button->isEnabled()) button->click();
    return true;
}
}  // namespace

ToolbarIcon::ToolbarIcon(std::string icon, std::string help, std::optional<HelpShortcut> shortcut,
                         std::function<void()> action, QWidget* parent)
    : QToolButton(parent), icon_(std::move(icon)), help_(std::move(help)), shortcut_(std::move(shortcut)) {
    setUp(this, icon_);
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    retranslate();
}

void ToolbarIcon::retranslate() {
    // The button binds the key itself; the help shows the badge.
    instantHelp(this, help_, shortcut_ ? std::optional(shortcut_->badge()) : std::nullopt);
    setAccessibleName(fromStd(localized(help_)));
    if (icon().isNull()) setText(fromStd(localized(help_)));
    // Setting a text replaces the shortcut with the text's mnemonic.
    setShortcut(shortcut_ && shortcut_->key ? shortcut_->sequence() : QKeySequence());
}

bool ToolbarIcon::event(QEvent* event) { return clickOnShortcut(this, event) || QToolButton::event(event); }

void ToolbarIcon::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy_) {
        if (!spinner_) {
            spinner_ = new QTimer(this);
            spinner_->setInterval(80);
            connect(spinner_, &QTimer::timeout, this, [this] {
                spin_ = (spin_ + 1) % 12;
                update();
            });
        }
        spinner_->start();
    } else if (spinner_) {
        spinner_->stop();
    }
    update();
}

void ToolbarIcon::paintEvent(QPaintEvent* event) {
    PerfCounters::countBody("ToolbarIcon");
    if (!busy_) {
        QToolButton::paintEvent(event);
        return;
    }
    // A small indeterminate spinner in place of the icon, in full strength: a busy button is
    // usually disabled too, and a faded spinner reads as stuck.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    for (int i = 0; i < 12; ++i) {
        QColor color = palette().color(QPalette::Active, QPalette::WindowText);
        color.setAlphaF(0.15 + 0.85 * ((i + 12 - spin_) % 12) / 11.0);
        p.save();
        p.translate(c);
        p.rotate(i * 30.0);
        p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -3), QPointF(0, -6));
        p.restore();
    }
}

ToolbarToggle::ToolbarToggle(std::string icon, std::string help, std::optional<HelpShortcut> shortcut,
                             std::function<bool()> isOn, std::function<void(bool)> setOn, QWidget* parent)
    : QToolButton(parent), icon_(std::move(icon)), help_(std::move(help)), shortcut_(std::move(shortcut)),
      isOn_(std::move(isOn)), setOn_(std::move(setOn)) {
    if (drawsMagnet()) {
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        setMinimumSize(kLabel + QSize(8, 6));
        setObjectName(QStringLiteral("magnet"));
    } else {
        setUp(this, icon_);
    }
    setCheckable(true);
    connect(this, &QToolButton::clicked, this, [this](bool checked) {
        if (setOn_) setOn_(checked);
        refresh();
    });
    retranslate();
    refresh();
}

void ToolbarToggle::refresh() {
    const bool on = isOn_ && isOn_();
    if (isChecked() != on) setChecked(on);
    update();
}

void ToolbarToggle::retranslate() {
    // The button binds the key itself; the help shows the badge.
    instantHelp(this, help_, shortcut_ ? std::optional(shortcut_->badge()) : std::nullopt);
    setAccessibleName(fromStd(localized(help_)));
    if (!drawsMagnet() && icon().isNull()) setText(fromStd(localized(help_)));
    setShortcut(shortcut_ && shortcut_->key ? shortcut_->sequence() : QKeySequence());
}

bool ToolbarToggle::event(QEvent* event) { return clickOnShortcut(this, event) || QToolButton::event(event); }

void ToolbarToggle::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("ToolbarToggle");
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = tint();
    fill.setAlphaF(0.22);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 5, 5);
    } else if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemes::quaternaryFill(AppThemeStore::shared().theme(), 0.5));
        p.drawRoundedRect(box, 5, 5);
    }
    // On, the symbol takes the tint in the shade that reads on the tinted fill, light or dark
    // desktop alike.
    const QColor ground = AppThemes::composite(fill, AppThemes::windowGround(palette()));
    const QColor ink = isChecked() ? AppThemes::readableInk(tint(), ground, AppThemes::kSmallTextContrast)
                                   : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const QRectF label(box.center().x() - kLabel.width() / 2.0, box.center().y() - kLabel.height() / 2.0,
                       kLabel.width(), kLabel.height());
    if (drawsMagnet()) {
        const ShapePath path = TimelineMagnetSymbol::path({label.x() + 2, label.y() + 1, 16, 16});
        QPainterPath qp;
        for (const ShapePath::Element& e : path.elements()) {
            const auto pt = [&](int i) { return QPointF(e.points[i].x, e.points[i].y); };
            switch (e.kind) {
            case ShapePath::ElementKind::moveTo: qp.moveTo(pt(0)); break;
            case ShapePath::ElementKind::lineTo: qp.lineTo(pt(0)); break;
            case ShapePath::ElementKind::curveTo: qp.cubicTo(pt(0), pt(1), pt(2)); break;
            case ShapePath::ElementKind::close: qp.closeSubpath(); break;
            }
        }
        QPen pen(ink, 1.3, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(qp);
        return;
    }
    if (!icon().isNull()) {
        const QPixmap pm = icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // Symbolic icons are one colour: tint the on state.
        QPixmap tinted = pm;
        if (isChecked()) {
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(tinted.rect(), ink);
        }
        const QSizeF size = QSizeF(pm.size()) / pm.devicePixelRatio();
        p.drawPixmap(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), tinted,
                     QRectF(tinted.rect()));
        return;
    }
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, text());
}

}  // namespace tavlen
