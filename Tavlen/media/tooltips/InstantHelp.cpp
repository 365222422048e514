#include "Tavlen/media/tooltips/InstantHelp.h"

#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace tavlen {

namespace {

// Whether an open popup was offered the key being handled now. A picker's list closes while it
// is offered Return, before the window's shortcuts are tried, so by the time a control's key
// acts no popup is open any more: this remembers it until the event loop turns.
class PopupKeyWatch : public QObject {
public:
    static PopupKeyWatch& shared() {
        static PopupKeyWatch* watch = [] {
            auto* w = new PopupKeyWatch;
            QCoreApplication::instance()->installEventFilter(w);
            return w;
        }();
        return *watch;
    }
    bool popupTookKey() const { return took_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            QApplication::activePopupWidget() && !took_) {
            took_ = true;
            QTimer::singleShot(0, this, [this] { took_ = false; });
        }
        return false;
    }

private:
    bool took_ = false;
};

}  // namespace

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
    PopupKeyWatch::shared();
    connect(binding_, &QShortcut::activated, control, [control] {
        if (!control->isEnabled()) return;
        // A key that an open popup answers (Return picking a row of a menu or a picker) is the
        // popup's, not the window's control's.
        if (QApplication::activePopupWidget() || PopupKeyWatch::shared().popupTookKey()) return;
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
