#include "Tavlen/cloud/tasks/ui/CloudTasksButton.h"

#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskStyle.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksPopover.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/toolbar/ToolbarPopover.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QAction>
#include <QEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace tavlen {

CloudTasksButton::CloudTasksButton(VideoEditProject& project, const CloudTaskViewServices& services, QWidget* parent)
    : QToolButton(parent), project_(&project), services_(services) {
    setObjectName("cloud-tasks-button");
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    instantHelp(this, [this] {
        const CloudTaskGrouping empty;
        if (!project_) return QString();
        return helpText(services_.activity ? services_.activity->grouping() : empty, project_->documentGeneration());
    });
    connect(this, &QToolButton::clicked, this, [this] { setPresented(!isPresented()); });
    if (services_.activity)
        connect(services_.activity, &CloudTasksActivity::groupingChanged, this, &CloudTasksButton::redraw);
    connect(&project, &QObject::destroyed, this, [this] {
        // Its panel shows the project: it goes at once, not on a later turn.
        if (ToolbarPopover* window = forgetPanel()) delete window;
        redraw();
    });
    redraw();
    // The toolbar adds the button once its maker returned: its action takes the state then.
    QTimer::singleShot(0, this, &CloudTasksButton::applyShown);
}

CloudTasksButton::~CloudTasksButton() {
    // The panel is a window of its own that closes when the button goes, and says so: it closes
    // now, while the button can still hear it, and reports to it no more.
    if (ToolbarPopover* window = forgetPanel()) {
        window->hide();
        window->deleteLater();
    }
}

ToolbarPopover* CloudTasksButton::forgetPanel() {
    ToolbarPopover* window = std::exchange(popover_, nullptr);
    content_ = nullptr;
    if (window) window->disconnect(this);
    return window;
}

std::function<QWidget*(VideoEditProject&, QWidget*)> CloudTasksButton::maker(CloudTaskViewServices services) {
    return [services](VideoEditProject& project, QWidget* parent) -> QWidget* {
        if (!services.isComplete()) return nullptr;
        return new CloudTasksButton(project, services, parent);
    };
}

QString CloudTasksButton::helpText(const CloudTaskGrouping& grouping, std::uint64_t generation) {
    const CloudTaskGroup* own = grouping.group(generation);
    std::string text = MediaText::format("All generation tasks %d", grouping.summary.activeCount);
    text += " · ";
    text += MediaText::format("This project %d", own ? own->summary.activeCount : 0);
    text += "\n";
    text += localized("Show all generation tasks grouped by project");
    return QString::fromStdString(text);
}

CloudTasksPopover* CloudTasksButton::popover() const { return popover_ ? content_ : nullptr; }

void CloudTasksButton::setPresented(bool presented) {
    if (presented == isPresented()) return;
    if (!presented) {
        ToolbarPopover* window = popover_;
        popover_ = nullptr;
        content_ = nullptr;
        // Closed from inside it (its close button, a card's open button): it goes once that is done.
        window->hide();
        window->deleteLater();
        return;
    }
    if (!shown_ || !project_) return;
    auto* window = new ToolbarPopover(this);
    window->setObjectName("cloud-tasks-panel");
    auto* body = new QVBoxLayout(window->body());
    body->setContentsMargins(0, 0, 0, 0);
    content_ = new CloudTasksPopover(*project_, services_, [this] { setPresented(false); }, window->body());
    body->addWidget(content_);
    popover_ = window;
    connect(content_, &CloudTasksPopover::contentChanged, window, [window] {
        if (window->isVisible()) window->place();
    });
    // However it closed (a click elsewhere, Escape), the button knows it.
    connect(window, &ToolbarPopover::closed, this, [this, window] {
        if (popover_ != window) return;
        popover_ = nullptr;
        content_ = nullptr;
        window->deleteLater();
    });
    connect(window, &QObject::destroyed, this, [this, window] {
        if (popover_ != window) return;
        popover_ = nullptr;
        content_ = nullptr;
    });
    window->present();
}

void CloudTasksButton::redraw() {
    PerfCounters::countBody("CloudTasksButton");
    drawn_ = true;
    const CloudTaskGrouping empty;
    const CloudTaskGrouping& grouping = services_.activity ? services_.activity->grouping() : empty;
    const CloudTaskSummary& summary = grouping.summary;
    shown_ = project_ && !summary.ids.empty();
    attention_ = summary.attentionCount >= 1;
    // The window's colours, but orange while a task needs attention.
    redrawing_ = true;
    setPalette(QPalette());
    if (attention_) {
        // Orange, as far as it reads on the toolbar.
        const QColor orange = CloudTaskStyle::attention();
        setPalette(toneInkPalette(toneInkPalette(palette(), orange, QPalette::ButtonText), orange, QPalette::WindowText));
    }
    const QColor ink = palette().color(QPalette::ButtonText);
    redrawing_ = false;
    // On a light toolbar the plain symbol matches its neighbours; a dark one needs it inked.
    if (!attention_ && ink.lightness() < 128) setIcon(SymbolIcon::icon("cloud"));
    else setIcon(CloudTaskStyle::symbolIcon(attention_ ? "exclamationmark.icloud" : "cloud", ink, 16));
    setText(QString::number(summary.activeCount));
    setAccessibleName(project_ ? helpText(grouping, project_->documentGeneration()) : QString());
    // The last task gone: the panel closes with it.
    if (summary.ids.size() != lastIDCount_ && summary.ids.empty()) setPresented(false);
    lastIDCount_ = summary.ids.size();
    applyShown();
}

void CloudTasksButton::applyShown() {
    if (auto* bar = qobject_cast<QToolBar*>(parentWidget()))
        for (QAction* action : bar->actions())
            if (bar->widgetForAction(action) == this) {
                action->setVisible(shown_);
                return;
            }
    setVisible(shown_);
}

void CloudTasksButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // A new language or theme (not the button's own colouring).
    if (drawn_ && !redrawing_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange))
        redraw();
}

}  // namespace tavlen
