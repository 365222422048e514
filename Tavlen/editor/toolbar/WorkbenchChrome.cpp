/*
 * Provides the settings button and the More menu, which the editor's toolbar and the tool toolbar
 * both embed, and the tool toolbar itself. Choosing a tool writes the section to the shared
 * MainWindowState and then runs the open-window action; the back button writes the editor's
 * section to the same state. Neither touches the tool toolbar directly: its items follow the
 * section passed to setSection(). Each constructor here that sets translated texts does so through
 * the method that later retranslates them, so first display and language change share one path.
 */
#include "Tavlen/editor/toolbar/WorkbenchChrome.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavlen {

namespace {

void iconOnly(QToolButton* b, const char* symbol) {
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(SymbolIcon::icon(symbol));
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}
}  // namespace

// Returns the untranslated English text; callers pass it through uiText() when they show it.
const char* sectionTitle(ToolSection section) {
    switch (section) {
    case ToolSection::videoEdit: return "Edit Video";
    case ToolSection::compress: return "Compress Video";
    case ToolSection::burnIn: return "Burn In Subtitles";
    case ToolSection::batchConvert: return "Batch Convert";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new section is not handled above.
    return "Edit Video";
}

const char* sectionSymbol(ToolSection section) {
    switch (section) {
    case ToolSection::videoEdit: return "film.stack";
    case ToolSection::compress: return "arrow.down.circle";
    case ToolSection::burnIn: return "text.below.photo";
    case ToolSection::batchConvert: return "square.stack.3d.down.right";
    }
    return "film.stack";
}

WorkbenchSettingsLink::WorkbenchSettingsLink(std::function<void()> openSettings, QWidget* parent)
    : QToolButton(parent) {
    setObjectName("workbench-settings");
    iconOnly(this, "gearshape");
    // The button keeps its own copy of the function, and an empty one makes a click do nothing.
    connect(this, &QToolButton::clicked, this, [open = std::move(openSettings)] {
        if (open) open();
    });
    retranslate();
}

void WorkbenchSettingsLink::retranslate() {
    PerfCounters::countBody("WorkbenchSettingsLink");
    setText(uiText("Settings"));
    instantHelp(this, "Settings");
    setAccessibleName(uiText("Settings"));
}

WorkbenchMoreMenu::WorkbenchMoreMenu(WorkbenchServices services, QWidget* parent)
    : QToolButton(parent), services_(std::move(services)) {
    setObjectName("workbench-more");
    iconOnly(this, "ellipsis");
    // The menu opens on the press itself, and the style sheet below removes the arrow Qt would
    // draw beside the symbol.
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    setMenu(new QMenu(this));
    // The AI entry depends on the projects at the time the menu opens.
    connect(menu(), &QMenu::aboutToShow, this, &WorkbenchMoreMenu::rebuild);
    // Filling the menu here as well gives the button its text and help before the menu first
    // opens.
    rebuild();
}

WorkbenchMoreMenu::~WorkbenchMoreMenu() {
    // The popover belongs to the window, which may stay.
    if (projects_) {
        // The closed() handler writes to projects_ in this object, so the connection is cut before
        // close() to keep it from running during destruction.
        disconnect(projects_, nullptr, this, nullptr);
        projects_->close();
    }
}

void WorkbenchMoreMenu::rebuild() {
    PerfCounters::countBody("WorkbenchMoreMenu");
    setText(uiText("More tools"));
    instantHelp(this, "More tools");
    QMenu* m = menu();
    // Clearing deletes the actions the menu owns together with their connections, so repeated
    // rebuilds do not pile up handlers.
    m->clear();
    // The editor is not offered here; the tool toolbar's back button leads to it.
    for (ToolSection s : {ToolSection::compress, ToolSection::burnIn, ToolSection::batchConvert}) {
        QAction* a = m->addAction(SymbolIcon::icon(sectionSymbol(s)), uiText(sectionTitle(s)));
        connect(a, &QAction::triggered, this, [s] {
            // The section is set before the window is asked to open, so the chosen tool is already
            // current by then.
            MainWindowState::shared().setSection(s);
            // A choice made in a project window shows the tool in the main window.
            if (const auto& open = MainWindowAccess::openWindowAction()) open();
        });
    }
    if (services_.hasAIProjects && services_.hasAIProjects()) {
        m->addSeparator();
        connect(m->addAction(uiText("AI Projects")), &QAction::triggered, this, [this] { setShowsProjects(true); });
    }
}

void WorkbenchMoreMenu::setShowsProjects(bool on) {
    // Past this check, turning off implies that a popover exists and turning on that none does, so
    // projects_ is neither null at close() nor overwritten while set.
    if (on == showsProjects()) return;
    if (!on) {
        projects_->close();
        return;
    }
    projects_ = new WorkbenchAIProjectsPopover(this, services_.makeAIProjectsList);
    // The popover deletes itself on closing, and the closed() handler clears projects_ so that no
    // stale pointer stays behind.
    projects_->setAttribute(Qt::WA_DeleteOnClose);
    connect(projects_, &ToolbarPopover::closed, this, [this] { projects_ = nullptr; });
    projects_->present();
}

WorkbenchAIProjectsPopover::WorkbenchAIProjectsPopover(QWidget* anchor, const std::function<QWidget*(QWidget*)>& makeList)
    : ToolbarPopover(anchor) {
    PerfCounters::countBody("WorkbenchAIProjectsPopover");
    setObjectName("workbench-ai-projects");
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    // A missing function or a null list leaves the popover empty, at the same size.
    if (QWidget* list = makeList ? makeList(body()) : nullptr) layout->addWidget(list);
    body()->setFixedSize(kSize);
}

WorkbenchToolToolbar::WorkbenchToolToolbar(QToolBar* toolbar, WorkbenchServices services)
    : QObject(toolbar), toolbar_(toolbar) {
    back_ = new QToolButton(toolbar);
    back_->setObjectName("backToEditor");
    iconOnly(back_, "chevron.backward");
    connect(back_, &QToolButton::clicked, this, [] { MainWindowState::shared().setSection(ToolSection::videoEdit); });
    backItem_ = toolbar->addWidget(back_);
    auto* lead = new QWidget(toolbar);
    lead->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    trailing_.append(toolbar->addWidget(lead));
    title_ = new QLabel(toolbar);
    title_->setObjectName("toolTitle");
    titleItem_ = toolbar->addWidget(title_);
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    trailing_.append(toolbar->addWidget(spacer));
    // openSettings is read before services is moved into the More menu below; swapping the two
    // would hand this button a moved-from function.
    settings_ = new WorkbenchSettingsLink(services.openSettings, toolbar);
    trailing_.append(toolbar->addWidget(settings_));
    more_ = new WorkbenchMoreMenu(std::move(services), toolbar);
    trailing_.append(toolbar->addWidget(more_));
    // This ends in setSection() with the initial editor section, so the toolbar starts hidden.
    retranslate();
}

QString WorkbenchToolToolbar::title() const { return hasItems() ? uiText(sectionTitle(section_)) : QString(); }

void WorkbenchToolToolbar::setSection(ToolSection section) {
    PerfCounters::countBody("WorkbenchToolToolbar");
    // Assigned first, because hasItems() and title() below both read it.
    section_ = section;
    const bool tool = hasItems();
    backItem_->setVisible(tool);
    titleItem_->setVisible(tool);
    for (QAction* a : trailing_) a->setVisible(tool);
    title_->setText(title());
    // The bar is hidden as a whole too, so the editor's section leaves no empty strip.
    toolbar_->setVisible(tool);
}

void WorkbenchToolToolbar::retranslate() {
    back_->setText(uiText("Back to editor"));
    instantHelp(back_, "Back to editor");
    settings_->retranslate();
    more_->retranslate();
    // Applying the unchanged section again is what translates the title label.
    setSection(section_);
}

}  // namespace tavlen
