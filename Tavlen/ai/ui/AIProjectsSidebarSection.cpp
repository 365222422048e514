/*
 * Turns the open projects and the state of their rounds and jobs into sidebar rows. A one-second
 * timer and the registry's change signals both lead to the section's refresh, which lists the
 * projects anew, matches them to the present rows by id, and either redraws those rows or rebuilds
 * the list around the ones that stay. Each row keeps no status of its own: it derives one from the
 * sources whenever it draws, shows help or opens its menu. Views, projects and rounds are held as
 * guarded pointers, because they can be destroyed while a row still stands. Commands go out
 * through the round and the registry.
 */
#include "Tavlen/ai/ui/AIProjectsSidebarSection.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/ai/ui/AIActivitySources.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/ai/ui/AIWorkbenchViews.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "platform/text/Elided.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace tavlen {

namespace {


// One line of text shortened to the room it gets; the row's own instant help stands in its tooltip.
ElidedLabel* rowLabel(Qt::TextElideMode mode, QWidget* parent) {
    auto* label = new ElidedLabel(parent, mode);
    // The Ignored policy and zero minimum keep a long project name from widening the sidebar: the
    // label takes the width left over and elides to it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumTextWidth(0);
    label->setShowsFullTextAsToolTip(false);
    return label;
}

// Eliding measures the whole text: a bound keeps that to a line's worth.
QString lineOf(const std::string& text) {
    // The bound counts bytes, not characters, so text outside ASCII reaches it with fewer than 400
    // characters. Shorter text passes through untouched.
    return QString::fromStdString(text.size() > 400 ? platform::text::middleElided(text, 400) : text);
}

// A symbolic icon in the theme's accent colour.
QPixmap accentSymbol(const std::string& name, int size, const QWidget* widget) {
    const QPixmap source = SymbolIcon::icon(name).pixmap(QSize(size, size), widget->devicePixelRatioF());
    // A null pixmap has no surface to paint on, so an icon that can't be drawn goes back as it is.
    if (source.isNull()) return source;
    QPixmap tinted(source.size());
    // The copy takes over the source's pixel ratio, so that drawing at 0, 0 covers it exactly: a
    // 16-point icon at ratio 2 is 32 pixels wide in both.
    tinted.setDevicePixelRatio(source.devicePixelRatio());
    // A new pixmap's contents are undefined; SourceIn below depends on the area around the symbol
    // being transparent.
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    p.drawPixmap(0, 0, source);
    // SourceIn keeps the alpha already painted and replaces its colour, so the fill reaches only
    // the symbol's shape, soft edges included.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), AppThemes::accentColor(AppThemeStore::shared().theme()));
    return tinted;
}

QToolButton* rowButton(QWidget* parent, const char* name, const char* symbol, const char* help) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    // Clicking a row's button leaves the keyboard focus where it was, for instance in the editor.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(12, 12));
    b->setIcon(SymbolIcon::icon(symbol));
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    instantHelp(b, help);
    return b;
}

}  // namespace

// Kinds without a word of their own leave the switch and share "Working". They are listed instead
// of caught by a default, so a compiler that warns about unhandled enumerators can point at a kind
// added later.
std::string AIProjectSidebarStatus::activityWord(AIJobs::Kind kind) {
    switch (kind) {
    case AIJobs::Kind::exportVideo: return localized("Exporting");
    case AIJobs::Kind::subtitles: return localized("Making subtitles");
    case AIJobs::Kind::translation: return localized("Translating");
    case AIJobs::Kind::transcript: return localized("Transcribing");
    case AIJobs::Kind::generate: return localized("Generating");
    case AIJobs::Kind::upscale: return localized("Upscaling");
    case AIJobs::Kind::voiceover: return localized("Voiceover");
    case AIJobs::Kind::compress:
    case AIJobs::Kind::shots:
    case AIJobs::Kind::voices:
    case AIJobs::Kind::burnIn:
    case AIJobs::Kind::screenRecording:
    case AIJobs::Kind::inspection: break;
    }
    return localized("Working");
}

AIProjectSidebarStatus AIProjectSidebarStatus::make(const VideoEditProject& project, const AIRound& round,
                                                    const AIActivitySources& sources) {
    const std::string id = sources.projectID(project);
    std::vector<std::shared_ptr<AIJobs::Job>> jobs;
    // Jobs without a project, or belonging to another one, are left out; the order of the registry
    // is kept, which decides who comes first below.
    if (sources.jobs)
        for (const std::shared_ptr<AIJobs::Job>& job : sources.jobs->runningJobs())
            if (job->project && *job->project == id) jobs.push_back(job);
    std::optional<std::string> waitingMessage;
    // Both the callback and its answer may be empty. The first message found wins, even when it
    // comes from a job behind the first.
    for (const std::shared_ptr<AIJobs::Job>& job : jobs)
        if (job->waitingForUser)
            if ((waitingMessage = job->waitingForUser())) break;

    const bool working = round.phase() == AIRound::Phase::working;
    AIProjectSidebarStatus status;
    if (round.phase() == AIRound::Phase::stopped) {
        status.text = localized("Stopped");
        status.icon = "stop.circle";
    } else if (waitingMessage) {
        status.text = localized("Needs you");
        status.icon = "hand.point.up.left";
        status.detail = waitingMessage;
    } else if (!jobs.empty() && !(sources.queue && sources.queue->position(jobs.front()->id))) {
        // Only the earliest job speaks for the project, its share shown as the job reports it.
        const AIJobs::Job& first = *jobs.front();
        status.text = activityWord(first.kind);
        // A job may have no progress callback, or one that gives no value yet; then the word
        // stands alone. A share of 0.256 is rounded to "26%".
        if (const std::optional<double> progress = first.progress ? first.progress() : std::nullopt) {
            char percent[48];
            std::snprintf(percent, sizeof percent, "%.0f%%", *progress * 100);
            status.text += " " + std::string(percent);
        }
        status.icon = "gearshape.2";
    } else if (!jobs.empty()) {
        status.text = localized("Waiting in line");
        status.icon = "hourglass";
    } else if (working) {
        status.text = localized("Editing…");
        status.icon = "sparkles";
    } else {
        status.text = localized("Idle");
        // A project that needs a window gets the moon; one that does not gets the window symbol.
        status.icon = sources.registry && sources.registry->needsWindow(project) ? "moon.zzz" : "macwindow";
    }
    // Stop is offered for jobs alone too, even when the round is not working.
    status.canStop = working || !jobs.empty();
    // A running or queued job blocks closing, and so does an untitled project. A working round
    // without jobs does not.
    status.canClose = jobs.empty() && !project.isUntitled();
    return status;
}

AIProjectSidebarRow::AIProjectSidebarRow(AIWorkbenchViews& views, VideoEditProject& project, AIRound& round,
                                         QWidget* parent)
    : QWidget(parent), views_(&views), project_(&project), round_(&round) {
    setObjectName(QString::fromStdString("ai-project-" + views.sources().projectID(project)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setObjectName("ai-project-icon");
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* title = rowLabel(Qt::ElideMiddle, this);
    title->setObjectName("ai-project-title");
    title_ = title;
    // The help is a function, so it is worked out from the status at the time it is asked for, not
    // from the last redraw.
    instantHelp(title_, std::function<QString()>([this] { return QString::fromStdString(helpText(status())); }));
    column->addWidget(title_);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    auto* text = rowLabel(Qt::ElideRight, this);
    text->setObjectName("ai-project-status");
    QFont caption = text->font();
    // Scales the caption from the label's own font: 13 points become 10.
    caption.setPointSizeF(caption.pointSizeF() * 10.0 / 13.0);
    text->setFont(caption);
    text->setForegroundRole(QPalette::PlaceholderText);
    text_ = text;
    instantHelp(text_, std::function<QString()>([this] {
        const AIProjectSidebarStatus s = status();
        // A job waiting for the user explains itself here, where the label has only "Needs you".
        return QString::fromStdString(s.detail.value_or(s.text));
    }));
    statusRow->addWidget(text_, 1);
    statusRow->addSpacing(2);
    stop_ = rowButton(this, "ai-project-stop", "stop.circle",
                      "Stop the AI on this project and cancel its exports and subtitle jobs");
    show_ = rowButton(this, "ai-project-show", "macwindow", "Show this project's window");
    close_ = rowButton(this, "ai-project-close", "xmark.circle", "Close this project (it is saved first)");
    connect(stop_, &QToolButton::clicked, this, &AIProjectSidebarRow::stop);
    connect(show_, &QToolButton::clicked, this, &AIProjectSidebarRow::showWindow);
    connect(close_, &QToolButton::clicked, this, &AIProjectSidebarRow::closeProject);
    for (QToolButton* b : {stop_, show_, close_}) statusRow->addWidget(b);
    column->addLayout(statusRow);
    row->addLayout(column, 1);

    // A phase change redraws the row at once instead of at the section's next tick.
    connect(&round, &AIRound::phaseChanged, this, &AIProjectSidebarRow::refresh);
    refresh();
}

AIProjectSidebarStatus AIProjectSidebarRow::status() const {
    // Once the views, project or round is gone the status is blank, which hides Stop and disables
    // Close until the section drops the row.
    if (!views_ || !project_ || !round_) return {};
    return AIProjectSidebarStatus::make(*project_, *round_, views_->sources());
}

std::string AIProjectSidebarRow::titleText() const {
    if (!project_ || !views_) return {};
    return project_->displayName() + " · " + views_->sources().projectID(*project_);
}

std::string AIProjectSidebarRow::helpText(const AIProjectSidebarStatus& status) const {
    if (!project_ || !views_) return {};
    return project_->displayName() + " (" + views_->sources().projectID(*project_) + ")" + " · " + status.text;
}

void AIProjectSidebarRow::stop() {
    if (round_) round_->stop();
    // Redraws right away, so the row shows what the stop changed without waiting for a signal or
    // tick.
    refresh();
}

void AIProjectSidebarRow::showWindow() {
    if (views_ && project_ && views_->sources().registry) views_->sources().registry->bringToFront(*project_);
}

void AIProjectSidebarRow::closeProject() {
    // A refused close leaves the project open and listed; the project tells the user why.
    if (views_ && project_ && views_->sources().registry) (void)views_->sources().registry->close(*project_);
}

// Builds a new menu from the status of this moment; its enabled states do not follow later changes
// while it is open. The caller decides how long it lives, through the parent or otherwise.
QMenu* AIProjectSidebarRow::makeContextMenu(QWidget* parent) {
    const AIProjectSidebarStatus s = status();
    auto* menu = new QMenu(parent);
    QAction* stop = menu->addAction(uiText("Stop"), this, &AIProjectSidebarRow::stop);
    stop->setEnabled(s.canStop);
    menu->addAction(uiText("Show Window"), this, &AIProjectSidebarRow::showWindow);
    QAction* close = menu->addAction(uiText("Close Project"), this, &AIProjectSidebarRow::closeProject);
    close->setEnabled(s.canClose);
    return menu;
}

void AIProjectSidebarRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
    // right-click would leave one more child on the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void AIProjectSidebarRow::refresh() {
    PerfCounters::countBody("AIProjectSidebarRow");
    const AIProjectSidebarStatus s = status();
    // Refresh runs every second, so the icon is rendered and tinted only when its name changes.
    // The name starts empty, so the first refresh with a status sets it.
    if (s.icon != iconName_) {
        iconName_ = s.icon;
        icon_->setPixmap(accentSymbol(iconName_, 16, this));
    }
    // The casts hold because the constructor fills both label fields from rowLabel; a plain QLabel
    // put there would make them invalid.
    static_cast<ElidedLabel*>(title_)->setFullText(lineOf(titleText()));
    static_cast<ElidedLabel*>(text_)->setFullText(lineOf(s.text));
    stop_->setVisible(s.canStop);
    close_->setEnabled(s.canClose);
}

AIProjectsSidebarSection::AIProjectsSidebarSection(AIWorkbenchViews& views, bool isCompact, QWidget* parent)
    : QWidget(parent), views_(&views), isCompact_(isCompact) {
    setObjectName("ai-projects-section");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    header_ = new QLabel(this);
    header_->setObjectName("ai-projects-header");
    QFont f = header_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 11.0 / 13.0);
    header_->setFont(f);
    header_->setForegroundRole(QPalette::PlaceholderText);
    header_->setContentsMargins(6, 6, 6, 2);
    column->addWidget(header_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(0);
    column->addLayout(rowsLayout_);

    // Rows follow their jobs, which send no notices; the list itself follows the open projects.
    tick_ = new QTimer(this);
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, &AIProjectsSidebarSection::refresh);
    tick_->start();
    // The registry can come, go or be replaced with the sources, so its signals are connected
    // again each time. The direct call below does the same for the sources present now and fills
    // the list first.
    connect(&views, &AIWorkbenchViews::sourcesChanged, this, &AIProjectsSidebarSection::watchRegistry);
    watchRegistry();
}

void AIProjectsSidebarSection::watchRegistry() {
    // Dropping the old connections first keeps repeated source changes from stacking up several
    // refreshes per signal.
    for (const QMetaObject::Connection& c : watched_) disconnect(c);
    watched_.clear();
    if (OpenProjects* registry = views_ ? views_->sources().registry : nullptr) {
        watched_.append(connect(registry, &OpenProjects::projectsChanged, this, &AIProjectsSidebarSection::scheduleRefresh));
        watched_.append(connect(registry, &OpenProjects::windowsChanged, this, &AIProjectsSidebarSection::scheduleRefresh));
    }
    // Runs without a registry too: the list then comes out empty, and the old rows and the header
    // go.
    refresh();
}

std::vector<VideoEditProject*> AIProjectsSidebarSection::listedProjects(const AIActivitySources& sources) {
    std::vector<VideoEditProject*> listed;
    if (!sources.registry) return listed;
    for (VideoEditProject* project : sources.registry->others()) {
        // Open only in the background: listed whoever owns it.
        if (!sources.registry->isVisible(*project)) {
            listed.push_back(project);
            continue;
        }
        // Without session data no ownership can be shown, so a project with a visible window stays
        // out.
        if (!sources.sessions) continue;
        const auto& owners = sources.sessions->ownership().owners;
        // Owners are keyed by the same short id the rows use. A project without an entry belongs
        // to no AI session.
        auto owner = owners.find(sources.registry->shortID(*project));
        // A document loaded since the AI took the project has a new stamp: the AI's claim is gone.
        if (owner != owners.end() && owner->second.token == sources.sessions->stamp(*project).token)
            listed.push_back(project);
    }
    return listed;
}

QWidget* AIProjectsSidebarSection::makeList(AIWorkbenchViews& views, QWidget* parent) {
    auto* list = new QScrollArea(parent);
    list->setObjectName("ai-projects-list");
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(list);
    content->setBackgroundRole(QPalette::Base);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(new AIProjectsSidebarSection(views, false, content));
    // The stretch takes the spare height, so a short list stays at the top of the scroll area.
    column->addStretch(1);
    list->setWidget(content);
    return list;
}

std::vector<AIProjectSidebarRow*> AIProjectsSidebarSection::rows() const {
    std::vector<AIProjectSidebarRow*> rows;
    // A row destroyed elsewhere leaves a null guarded pointer behind, which is skipped.
    for (const auto& [id, row] : rows_)
        if (row) rows.push_back(row);
    return rows;
}

// Puts the refresh off to the event loop and merges bursts: a close that signals both a project
// and a window change leads to one refresh. The timer is tied to this object, so nothing runs
// after the section is destroyed.
void AIProjectsSidebarSection::scheduleRefresh() {
    // A row's own Close changes the open projects while its click is still being handled.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change signalled during it can queue another.
        refreshQueued_ = false;
        refresh();
    });
}

void AIProjectsSidebarSection::refresh() {
    PerfCounters::countBody("AIProjectsSidebarSection");
    const AIActivitySources sources = views_ ? views_->sources() : AIActivitySources{};
    std::vector<std::pair<std::string, VideoEditProject*>> listed;
    for (VideoEditProject* project : listedProjects(sources)) listed.emplace_back(sources.projectID(*project), project);

    // The list is unchanged only if the ids match in number and order and each row still exists.
    // Rows p2, p3 against projects p2, p3 are just redrawn; p3, p2 leads to a rebuild.
    const bool same = std::equal(listed.begin(), listed.end(), rows_.begin(), rows_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first && b.second; });
    if (!same) {
        // Rebuilds in the new order. With rows p2, p4 and projects p4, p5, the row of p4 moves
        // over, p5 gets a new one, and p2 is left behind in the old list to be removed.
        std::vector<std::pair<std::string, QPointer<AIProjectSidebarRow>>> kept;
        for (const auto& [id, project] : listed) {
            auto old = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.first == id; });
            QPointer<AIProjectSidebarRow> row;
            if (old != rows_.end() && old->second) {
                row = old->second;
                // Emptying the old entry marks the row as taken; the cleanup below deletes
                // whatever is still set.
                old->second = nullptr;
            } else if (AIRound* round = sources.round(*project)) {
                row = new AIProjectSidebarRow(*views_, *project, *round, this);
            }
            if (row) {
                // Taking the row out and adding it again moves it to the end, so the layout ends
                // up in the order of the projects.
                rowsLayout_->removeWidget(row);
                rowsLayout_->addWidget(row);
                kept.emplace_back(id, row);
            }
        }
        for (auto& [id, row] : rows_)
            if (row) {
                rowsLayout_->removeWidget(row);
                // Hidden now, deleted later: the row vanishes at once, while code still running
                // inside it, such as a click handler, can finish.
                row->hide();
                row->deleteLater();
            }
        rows_ = std::move(kept);
    } else {
        // No null check is needed here, because the comparison above already required each row to
        // be alive.
        for (auto& [id, row] : rows_) row->refresh();
    }
    header_->setText(uiText("AI Projects"));
    // With no rows the heading goes as well, leaving no empty section in the sidebar.
    header_->setVisible(!rows_.empty());
}

}  // namespace tavlen
