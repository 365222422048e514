/*
 * Shows how the AI's round on a project stands: a badge with a title and a share of the work, a
 * stop button, and a popover with the status line, undo and hide. bind attaches the banner to the
 * project's round and session and runs again when the sources change. Whatever then moves, be it a
 * signal, an edit or the one-second timer, ends in refresh, which works everything out anew from
 * the round's phase and pushes it to the badge and the open popover. setShowsDetails opens and
 * closes that popover and keeps flag, pointer and chevron in step.
 */
#include "Tavlen/ai/ui/AIActivityBanner.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/ai/ui/AIWorkbenchViews.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "platform/text/Elided.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavlen {

namespace {

constexpr qsizetype kMostStatusCharacters = 600;

// The callout size of the desktop's font: a step below the body text.
QFont calloutFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 12.0 / 13.0);
    return font;
}

QPixmap symbol(const std::string& name, int size, const QWidget* widget) {
    // The widget's pixel ratio is passed so the symbol stays sharp on dense screens: size 14 at a
    // ratio of 2 asks for 28 by 28 device pixels.
    return SymbolIcon::icon(name).pixmap(QSize(size, size), widget->devicePixelRatioF());
}

// Replaces the first `marker` of `text` with `value`.
std::string fill(std::string text, std::string_view marker, const std::string& value) {
    if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
    return text;
}

}  // namespace

void AIActivityBadgeBackground::paint(QPainter& painter, const QRectF& rect, bool isWorking, const QColor& text) {
    PerfCounters::countBody("AIActivityBadgeBackground");
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The tint is only 22% or 6% opaque, so the theme's window background goes down first; without
    // it, whatever lies behind the badge would show through the tint.
    painter.setBrush(AppThemes::windowBackground(AppThemeStore::shared().theme()));
    painter.drawRoundedRect(rect, kCornerRadius, kCornerRadius);
    QColor tint = isWorking ? QColor(255, 204, 0) : text;
    tint.setAlphaF(isWorking ? 0.22 : 0.06);
    painter.setBrush(tint);
    painter.drawRoundedRect(rect, kCornerRadius, kCornerRadius);
    painter.restore();
}

AIActivityBadge::AIActivityBadge(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("ai-activity-status");
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(7);
    iconLabel_ = new QLabel(this);
    title_ = new QLabel(this);
    percent_ = new QLabel(this);
    chevron_ = new QLabel(this);
    for (QLabel* label : {iconLabel_, title_, percent_, chevron_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFont(calloutFont(font()));
        row->addWidget(label, 0, Qt::AlignVCenter);
    }
    // The share keeps one width as its digits change, so the badge does not jitter each second.
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AIActivityBadge::setContent(const std::string& icon, const QString& title, const std::optional<QString>& percent,
                                 bool showsDetails, bool isWorking) {
    const std::string chevron = showsDetails ? "chevron.up" : "chevron.down";
    // Called on each refresh of an active banner, so the pixmaps are made again only when the name
    // differs from the one last shown.
    if (icon != icon_) {
        icon_ = icon;
        iconLabel_->setPixmap(symbol(icon_, 14, this));
    }
    if (chevron != chevronName_) {
        chevronName_ = chevron;
        chevron_->setPixmap(symbol(chevronName_, 9, this));
    }
    title_->setText(title);
    setAccessibleName(title);
    percent_->setText(percent.value_or(QString()));
    percent_->setVisible(percent.has_value());
    // The labels repaint themselves, but the background tint is painted in paintEvent and needs an
    // update when the working state flips.
    if (isWorking != working_) {
        working_ = isWorking;
        update();
    }
}

QString AIActivityBadge::title() const { return title_->text(); }
// isVisibleTo asks about the label relative to the badge, so the answer holds even while the badge
// or its window is hidden; isVisible would then be false.
QString AIActivityBadge::percent() const { return percent_->isVisibleTo(this) ? percent_->text() : QString(); }

void AIActivityBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    AIActivityBadgeBackground::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), working_,
                                     palette().color(QPalette::WindowText));
    // The pressed look is one more 8% layer over the background. The labels are children and are
    // painted after it, so text and icons keep their colours.
    if (isDown()) {
        QColor pressed = palette().color(QPalette::WindowText);
        pressed.setAlphaF(0.08);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pressed);
        p.drawRoundedRect(QRectF(rect()), AIActivityBadgeBackground::kCornerRadius, AIActivityBadgeBackground::kCornerRadius);
    }
}

AIActivityDetails::AIActivityDetails(QWidget* anchor) : ToolbarPopover(anchor) {
    setObjectName("ai-activity-popover");
    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    // Keeps the body at the size its content asks for, so it shrinks or grows as the buttons are
    // hidden or the status wraps differently.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QWidget(body());
    heading->setObjectName("ai-activity-details");
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(6);
    auto* icon = new QLabel(heading);
    icon->setPixmap(symbol("cpu", 16, this));
    heading_ = new QLabel(heading);
    QFont headline = heading_->font();
    headline.setBold(true);
    heading_->setFont(headline);
    headingRow->addWidget(icon);
    headingRow->addWidget(heading_, 1);
    column->addWidget(heading);

    status_ = new QLabel(body());
    status_->setObjectName("ai-activity-status-line");
    status_->setWordWrap(true);
    status_->setFixedWidth(300);
    column->addWidget(status_);

    undo_ = new QPushButton(body());
    undo_->setObjectName("ai-activity-undo");
    instantHelp(undo_, "Put the project back to how it was before the AI started this round");
    connect(undo_, &QPushButton::clicked, this, &AIActivityDetails::undoRequested);
    column->addWidget(undo_, 0, Qt::AlignLeft);
    hide_ = new QPushButton(body());
    hide_->setObjectName("ai-activity-hide");
    connect(hide_, &QPushButton::clicked, this, &AIActivityDetails::hideRequested);
    column->addWidget(hide_, 0, Qt::AlignLeft);
    retranslate();
}

// Called from the constructor and again on each setContent, so the texts follow a change of
// language at the next refresh.
void AIActivityDetails::retranslate() {
    heading_->setText(uiText("AI activity"));
    heading_->parentWidget()->setAccessibleName(heading_->text());
    undo_->setText(uiText("Undo This Round"));
    hide_->setText(uiText("Hide status"));
}

void AIActivityDetails::setContent(const QString& status, bool offersUndo, bool offersHide) {
    retranslate();
    // The line wraps in 300 points: a few lines' worth is laid out, never an unbounded text.
    status_->setText(status.size() > kMostStatusCharacters
                         ? QString::fromStdString(platform::text::middleElided(status.toStdString(), static_cast<std::size_t>(kMostStatusCharacters)))
                         : status);
    undo_->setVisible(offersUndo);
    hide_->setVisible(offersHide);
    if (isVisible()) place();
}

AIActivityBanner::AIActivityBanner(AIWorkbenchViews& views, VideoEditProject& project, QWidget* parent)
    : WorkbenchActivityView(parent), views_(&views), project_(&project) {
    setObjectName("ai-activity-banner");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    badge_ = new AIActivityBadge(this);
    instantHelp(badge_, "Show AI activity; any percentage is for the current task");
    connect(badge_, &QAbstractButton::clicked, this, &AIActivityBanner::toggleDetails);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    stop_ = new QToolButton(this);
    stop_->setObjectName("ai-banner-stop");
    stop_->setAutoRaise(true);
    stop_->setFocusPolicy(Qt::NoFocus);
    stop_->setIcon(SymbolIcon::icon("stop"));
    stop_->setToolButtonStyle(stop_->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    instantHelp(stop_, "Stop the AI on this project and cancel its exports and subtitle jobs");
    // round_ is read at the click and not captured, so the button reaches the round bound at that
    // moment, or does nothing when there is none.
    connect(stop_, &QToolButton::clicked, this, [this] {
        if (round_) round_->stop();
    });
    row->addWidget(stop_, 0, Qt::AlignVCenter);

    // While the AI works the percentage follows its job, which tells nobody when it moves on.
    tick_ = new QTimer(this);
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, &AIActivityBanner::refresh);

    connect(&views, &AIWorkbenchViews::sourcesChanged, this, &AIActivityBanner::bind);
    // Whether undo is on offer depends on the project as well as the round, since canRestore is
    // asked about it, so edits refresh the banner too.
    connect(&project, &VideoEditProject::stateChanged, this, &AIActivityBanner::refresh);
    // Comes last because it ends in refresh, which uses the badge, the stop button and the timer.
    bind();
}

AIActivityBanner::~AIActivityBanner() {
    // Cut by hand because QObject drops connections only in its own destructor, after this class's
    // members are gone.
    for (const QMetaObject::Connection& c : watched_) disconnect(c);
    // The popover belongs to the window, which may stay.
    if (details_) {
        // Without this, a closed signal from the popover would call setShowsDetails on a banner
        // halfway through its destruction.
        disconnect(details_, nullptr, this, nullptr);
        details_->close();
    }
}

void AIActivityBanner::bind() {
    // Old connections go first; otherwise a second bind to the same round would make each of its
    // signals refresh twice.
    for (const QMetaObject::Connection& c : watched_) disconnect(c);
    watched_.clear();
    // Cleared so that a lookup without a result leaves no round, which phase reports as idle, and
    // refresh then hides the banner.
    round_ = nullptr;
    session_ = nullptr;
    if (views_ && project_) {
        const AIActivitySources& sources = views_->sources();
        round_ = sources.round(*project_);
        session_ = sources.session;
    }
    if (round_) {
        for (auto signal : {&AIRound::phaseChanged, &AIRound::clientNameChanged, &AIRound::changeCountChanged})
            watched_.append(connect(round_, signal, this, &AIActivityBanner::refresh));
        // A project that leaves the open set takes its round along; a new idle one replaces it
        // once the registry has let go of the old one.
        watched_.append(connect(round_, &QObject::destroyed, this, [this] {
            // Passing this as the context drops the call if the banner is destroyed before the
            // event loop gets to it.
            QTimer::singleShot(0, this, &AIActivityBanner::bind);
        }));
    }
    if (session_) watched_.append(connect(session_, &AISession::hintChanged, this, &AIActivityBanner::refresh));
    refresh();
}

AIRound::Phase AIActivityBanner::phase() const { return round_ ? round_->phase() : AIRound::Phase::idle; }

std::string AIActivityBanner::title() const {
    switch (phase()) {
    case AIRound::Phase::finished: return localized("AI finished");
    case AIRound::Phase::stopped: return localized("AI stopped");
    case AIRound::Phase::idle:
    case AIRound::Phase::working: break;
    }
    return localized(session_ && session_->hint() ? "AI needs you" : "AI is editing");
}

// A share is given only when it can belong to one running job of this project. Jobs whose
// stopsWith is empty or names another project are skipped: with one job here at 0.4 and one
// elsewhere at 0.9 the result is 0.4, while two jobs here give none. A job with a place in the
// queue, one waiting for the user, or one without a finite progress gives none too.
std::optional<double> AIActivityBanner::currentProgress() const {
    if (phase() != AIRound::Phase::working || !round_) return std::nullopt;
    if (session_ && session_->hint()) return std::nullopt;
    const AIActivitySources sources = views_ ? views_->sources() : AIActivitySources{};
    if (!sources.jobs) return std::nullopt;
    std::shared_ptr<AIJobs::Job> only;
    for (const std::shared_ptr<AIJobs::Job>& job : sources.jobs->runningJobs()) {
        if (!job->stopsWith || *job->stopsWith != round_->projectID()) continue;
        if (only) return std::nullopt;  // two jobs: whose share would it be?
        only = job;
    }
    if (!only) return std::nullopt;
    if (sources.queue && sources.queue->position(only->id)) return std::nullopt;
    if (only->waitingForUser && only->waitingForUser()) return std::nullopt;
    const std::optional<double> progress = only->progress ? only->progress() : std::nullopt;
    // Finiteness is tested before the clamp, since NaN passes std::clamp unchanged.
    if (!progress || !std::isfinite(*progress)) return std::nullopt;
    return std::clamp(*progress, 0.0, 1.0);
}

std::string AIActivityBanner::percentText(double fraction) {
    char text[32];
    // Rounds to the nearest whole number, so 0.426 becomes 43% and 0.996 already reads 100%.
    std::snprintf(text, sizeof text, "%.0f%%", fraction * 100);
    return text;
}

std::string AIActivityBanner::clientName() const {
    const std::string name = round_ ? round_->clientName() : std::string();
    return name.empty() ? localized("The AI") : name;
}

std::string AIActivityBanner::statusLine() const {
    switch (phase()) {
    case AIRound::Phase::finished:
        return fill(fill(localized("%@ made %d changes."), "%@", clientName()), "%d", std::to_string(round_->changeCount()));
    case AIRound::Phase::stopped: return localized("You stopped the AI.");
    case AIRound::Phase::working:
        if (session_ && session_->hint()) return *session_->hint();
        return localizedFormat("%@ is editing this project…", clientName());
    case AIRound::Phase::idle: break;
    }
    return {};
}

bool AIActivityBanner::offersUndo() const { return round_ && project_ && round_->canRestore(*project_); }

bool AIActivityBanner::ticks() const { return tick_->isActive(); }

void AIActivityBanner::setShowsDetails(bool on) {
    if (on == showsDetails_) return;
    // A banner that shows nothing has no details to show either.
    if (on && !isActive()) return;
    // Set before anything else because closing leads back into this method. When the popover is
    // closed from here, the call made by its closed signal finds the flag already off and returns
    // at the first check.
    showsDetails_ = on;
    if (on) {
        details_ = new AIActivityDetails(this);
        details_->setAttribute(Qt::WA_DeleteOnClose);
        connect(details_, &AIActivityDetails::undoRequested, this, &AIActivityBanner::undoRound);
        connect(details_, &AIActivityDetails::hideRequested, this, &AIActivityBanner::hideStatus);
        // When the popover closes by itself, the pointer is dropped first, so the call below finds
        // nothing left to close and only resets the flag and refreshes the chevron.
        connect(details_, &ToolbarPopover::closed, this, [this] {
            details_ = nullptr;
            setShowsDetails(false);
        });
        // Fills the popover before it is shown. refresh closes it again if the phase turns out to
        // be idle, hence the second look at details_.
        refresh();
        if (details_) details_->present();
        return;
    }
    if (details_) {
        AIActivityDetails* open = details_;
        details_ = nullptr;
        open->close();
    }
    refresh();
}

void AIActivityBanner::hideStatus() {
    setShowsDetails(false);
    // A working round keeps its phase, so its status cannot be hidden; a finished or stopped one
    // becomes idle, the phase in which refresh hides the banner.
    if (round_ && round_->phase() != AIRound::Phase::working) round_->setPhase(AIRound::Phase::idle);
}

void AIActivityBanner::undoRound() {
    if (round_ && project_) round_->restoreSnapshot(*project_);
}

void AIActivityBanner::refresh() {
    PerfCounters::countBody("AIActivityBanner");
    const AIRound::Phase now = phase();
    const bool active = now != AIRound::Phase::idle;
    const bool working = now == AIRound::Phase::working;
    if (!active && showsDetails_) {
        // A hidden banner keeps no popover open.
        setShowsDetails(false);
        // setShowsDetails has already run a full refresh with the flag off, so going on would do
        // the same work twice.
        return;
    }
    badge_->setVisible(active);
    stop_->setVisible(working);
    // Calling start on a running timer would begin its second anew at every refresh, putting the
    // tick off whenever refreshes come faster than that.
    if (working && !tick_->isActive()) tick_->start();
    if (!working) tick_->stop();
    if (active) {
        const char* icon = now == AIRound::Phase::finished ? "checkmark.circle"
                           : now == AIRound::Phase::stopped ? "stop.circle"
                                                            : "cpu";
        std::optional<QString> percent;
        if (auto progress = currentProgress()) percent = QString::fromStdString(percentText(*progress));
        badge_->setContent(icon, QString::fromStdString(title()), percent, showsDetails_, working);
        stop_->setText(uiText("Stop"));
        stop_->setAccessibleName(uiText("Stop"));
    }
    if (details_) details_->setContent(QString::fromStdString(statusLine()), offersUndo(), !working);
    if (active != wasActive_) {
        // Recorded before the signal goes out, so a refresh set off by a listener sees no change
        // and emits nothing more.
        wasActive_ = active;
        updateGeometry();
        emit activeChanged();
    }
}

}  // namespace tavlen
