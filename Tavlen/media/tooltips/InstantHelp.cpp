#include "Tavlen/media/tooltips/InstantHelp.h"

#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace tavlen {

InstantHelpModifier::InstantHelpModifier(QWidget* control, std::function<QString()> label,
                                         std::optional<HelpShortcut> shortcut)
    : QObject(control), label_(std::move(label)) {
    setObjectName("InstantHelpModifier");
    anchor_->view = control;
    control->installEventFilter(this);
    setShortcut(std::move(shortcut));
}

InstantHelpModifier::~InstantHelpModifier() {
    // The control is going: a tooltip of it must not outlive it.
    InstantTooltipController& controller = InstantTooltipController::shared();
    if (controller.owner() == anchor_) controller.hide();
}

void InstantHelpModifier::setShortcut(std::optional<HelpShortcut> shortcut) {
    PerfCounters::countUpdate("TooltipAnchorView");
    shortcut_ = std::move(shortcut);
    delete binding_;
    binding_ = nullptr;
    if (!shortcut_ || !shortcut_->key) return;
    auto* control = qobject_cast<QWidget*>(parent());
    binding_ = new QShortcut(QKeySequence(QKeyCombination(shortcut_->modifiers, *shortcut_->key)), control);
    binding_->setContext(Qt::WindowShortcut);
    connect(binding_, &QShortcut::activated, control, [control] {
        if (!control->isEnabled()) return;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) button->click();
    });
}

bool InstantHelpModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent()) return false;
    InstantTooltipController& controller = InstantTooltipController::shared();
    switch (event->type()) {
    case QEvent::Enter: {
        PerfCounters::countBody("InstantHelpModifier");
        std::optional<QString> badge;
        if (shortcut_) badge = QString::fromStdString(shortcut_->display);
        controller.show(label(), badge, anchor_);
        break;
    }
    case QEvent::Leave:
        // Only this control's own tooltip: a leave that arrives after the next control's enter
        // must not hide the next one.
        if (controller.owner() == anchor_) controller.hide();
        break;
    case QEvent::Hide:
        if (controller.owner() == anchor_) controller.hide();
        break;
    default:
        break;
    }
    return false;
}

InstantHelpModifier* instantHelp(QWidget* control, std::function<QString()> label, std::optional<HelpShortcut> shortcut) {
    if (auto* existing = control->findChild<InstantHelpModifier*>("InstantHelpModifier", Qt::FindDirectChildrenOnly)) {
        existing->setLabel(std::move(label));
        existing->setShortcut(std::move(shortcut));
        return existing;
    }
    return new InstantHelpModifier(control, std::move(label), std::move(shortcut));
}

InstantHelpModifier* instantHelp(QWidget* control, std::string englishKey, std::optional<HelpShortcut> shortcut) {
    return instantHelp(
        control, [key = std::move(englishKey)] { return QString::fromStdString(localized(key)); }, std::move(shortcut));
}

}  // namespace tavlen
