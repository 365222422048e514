/*
 * Builds the panel that lists cloud tasks by project: a header with totals above a scrolling
 * column holding the current project's card and one card for each other project with tasks. The
 * constructor creates the fixed widgets once; redraw then fills them from the activity's grouping,
 * at construction, on groupingChanged and on a language change. Cards of other projects are
 * matched by generation, so a redraw reuses them instead of rebuilding. Height follows content:
 * redraw fits it directly, while layout requests from the cards reach fitHeight through the event
 * filter and a zero timer. A changed height is announced with contentChanged, on which the owning
 * button places its window again.
 */
#include "Tavlen/cloud/tasks/ui/CloudTasksPopover.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"

#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskProjectCard.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskStyle.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "core/coding/CreditText.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tavlen {

namespace {

const char* const kPopoverJoin = " · ";

QLabel* popoverCaption(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(CloudTaskStyle::caption(parent->font()));
    // Keeps Qt from guessing at rich text, so markup characters in a text show as typed.
    label->setTextFormat(Qt::PlainText);
    CloudTaskStyle::makeSecondary(label);
    return label;
}

}  // namespace

// A project without listed tasks has no group in the grouping. It gets an empty one here, with its
// owner filled in, so the current project's card always has something to show. Without open
// projects to ask, the short ID stays empty.
CloudTaskGroup CloudTasksPopover::currentGroup(const CloudTaskGrouping& grouping, const VideoEditProject& project,
                                               const OpenProjects* projects) {
    if (const CloudTaskGroup* group = grouping.group(project.documentGeneration())) return *group;
    return CloudTaskGroup{CloudTaskOwner::of(project, projects ? projects->shortID(project) : std::string()),
                          CloudTaskSummary(std::vector<CloudTaskSummary::Entry>{})};
}

// The queue and progress counts stay even at zero, the completed count appears from one up: 2
// queued, 1 running and none completed read "2 in queue · 1 in progress".
std::string CloudTasksPopover::countsLine(const CloudTaskSummary& summary) {
    std::string line = MediaText::format("%d in queue", summary.queuedCount);
    line += kPopoverJoin;
    line += MediaText::format("%d in progress", summary.inProgressCount());
    if (summary.completedCount >= 1) {
        line += kPopoverJoin;
        line += MediaText::format("%d completed", summary.completedCount);
    }
    return line;
}

// Both parts can appear together, since some tasks may have a quote while another still waits for
// one. With neither the line is empty, and redraw hides its label.
std::string CloudTasksPopover::creditsLine(const CloudTaskSummary& summary) {
    std::string line;
    if (summary.quotedCount >= 1) line = localizedFormat("Estimated %@ credits", formatCredits(summary.estimatedCredits));
    if (summary.hasPendingQuote) {
        if (!line.empty()) line += kPopoverJoin;
        line += localized("Quote pending");
    }
    return line;
}

// The panel reads the project at each redraw, so the project has to outlive it; CloudTasksButton
// deletes the panel as soon as its project is destroyed. onClose may be empty, and is checked
// before each call.
CloudTasksPopover::CloudTasksPopover(VideoEditProject& project, const CloudTaskViewServices& services,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), project_(project), services_(services), onClose_(std::move(onClose)) {
    setObjectName("cloud-tasks-popover");
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The header: title row, counts and credits, attention.
    header_ = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(20, 20, 20, 20);
    headerColumn->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(9);
    titleRow->addWidget(CloudTaskStyle::symbolLabel("cloud", palette().color(QPalette::WindowText), 18, header_));
    title_ = new QLabel(header_);
    title_->setObjectName("cloud-tasks-title");
    {
        QFont headline = font();
        headline.setWeight(QFont::DemiBold);
        // Only a font sized in points grows; one sized in pixels reports -1 here and just gets the
        // heavier weight.
        if (headline.pointSizeF() > 0) headline.setPointSizeF(headline.pointSizeF() * 1.08);
        title_->setFont(headline);
    }
    titleRow->addWidget(title_);
    badge_ = new QLabel(header_);
    badge_->setObjectName("cloud-tasks-badge");
    {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1);
        badge_->setStyleSheet(QStringLiteral("QLabel#cloud-tasks-badge { background: rgba(%1,%2,%3,%4); "
                                             "border-radius: 5px; padding: 2px 7px; }")
                                  .arg(fill.red())
                                  .arg(fill.green())
                                  .arg(fill.blue())
                                  .arg(fill.alpha()));
        badge_->setFont(CloudTaskStyle::caption(font()));
    }
    titleRow->addWidget(badge_);
    titleRow->addStretch(1);
    close_ = new QToolButton(header_);
    close_->setObjectName("cloud-tasks-close");
    close_->setAutoRaise(true);
    close_->setIcon(CloudTaskStyle::symbolIcon("xmark", CloudTaskStyle::secondary(*this), 14));
    close_->setIconSize(QSize(14, 14));
    close_->setCursor(Qt::PointingHandCursor);
    instantHelp(close_, std::string("Close this panel"));
    // The callback may dismiss the panel this button sits in. CloudTasksButton hides the window
    // and uses deleteLater, so the button still exists when its click handler returns.
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    titleRow->addWidget(close_);
    headerColumn->addLayout(titleRow);

    auto* linesRow = new QHBoxLayout;
    linesRow->setSpacing(10);
    counts_ = popoverCaption(header_);
    counts_->setObjectName("cloud-tasks-counts");
    credits_ = popoverCaption(header_);
    credits_->setObjectName("cloud-tasks-credits");
    credits_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    linesRow->addWidget(counts_, 0, Qt::AlignTop);
    linesRow->addStretch(1);
    linesRow->addSpacing(5);
    linesRow->addWidget(credits_, 0, Qt::AlignTop);
    headerColumn->addLayout(linesRow);

    attentionLine_ = new QWidget(header_);
    auto* attentionRow = new QHBoxLayout(attentionLine_);
    attentionRow->setContentsMargins(0, 0, 0, 0);
    attentionRow->setSpacing(5);
    attentionRow->addWidget(CloudTaskStyle::symbolLabel("exclamationmark.circle", CloudTaskStyle::attention(), 12,
                                                        attentionLine_));
    attention_ = new QLabel(attentionLine_);
    attention_->setObjectName("cloud-tasks-attention");
    attention_->setFont(CloudTaskStyle::caption(font()));
    CloudTaskStyle::makeAttention(attention_);
    attentionRow->addWidget(attention_);
    attentionRow->addStretch(1);
    headerColumn->addWidget(attentionLine_);
    stack->addWidget(header_);

    QFrame* line = InspectorWidgets::divider(this);
    // neededHeight counts this line as exactly 1 pixel; change both together.
    line->setFixedHeight(1);
    stack->addWidget(line);

    // The cards, scrolling on the window's background.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("cloud-tasks-scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content takes the viewport's width and stretches to its height, so the cards need no
    // sizing of their own.
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Window);
    scroll_->viewport()->setBackgroundRole(QPalette::Window);
    scroll_->viewport()->setAutoFillBackground(true);
    // Has no parent until setWidget below hands it to the scroll area, which then owns it and the
    // cards in it.
    content_ = new QWidget;
    content_->setBackgroundRole(QPalette::Window);
    content_->setAutoFillBackground(true);
    cards_ = new QVBoxLayout(content_);
    cards_->setContentsMargins(14, 14, 14, 14);
    cards_->setSpacing(12);
    const auto close = [this] {
        if (onClose_) onClose_();
    };
    const CloudTaskGrouping empty;
    // This card lives as long as the panel; redraw only gives it a new group. The other projects'
    // cards are left to redraw, which creates them as their groups appear.
    current_ = new CloudTaskProjectCard(
        currentGroup(services_.activity ? services_.activity->grouping() : empty, project_, services_.projects), true,
        services_, close, content_);
    cards_->addWidget(current_);
    othersRow_ = new QWidget(content_);
    auto* othersLine = new QHBoxLayout(othersRow_);
    othersLine->setContentsMargins(0, 5, 0, 0);
    othersTitle_ = popoverCaption(othersRow_);
    othersTitle_->setObjectName("cloud-tasks-others");
    othersCount_ = popoverCaption(othersRow_);
    othersCount_->setObjectName("cloud-tasks-others-count");
    othersLine->addWidget(othersTitle_);
    othersLine->addStretch(1);
    othersLine->addWidget(othersCount_);
    cards_->addWidget(othersRow_);
    // Takes up spare height so that few cards stay at the top. redraw inserts the other cards
    // ahead of it.
    cards_->addStretch(1);
    scroll_->setWidget(content_);
    stack->addWidget(scroll_, 1);
    // A card folding or a row opening its details asks the content's layout again: the panel
    // takes the height it now needs, once the burst of such requests is over.
    content_->installEventFilter(this);

    if (services_.activity)
        connect(services_.activity, &CloudTasksActivity::groupingChanged, this, &CloudTasksPopover::redraw);
    // Has to come last, as it writes to the header labels, the current card and the others row,
    // and measures the finished layout.
    redraw();
}

void CloudTasksPopover::redraw() {
    PerfCounters::countBody("CloudTasksPopover");
    // From here on changeEvent may redraw. A language change arriving earlier, during
    // construction, would meet widgets that do not exist yet.
    drawn_ = true;
    const CloudTaskGrouping empty;
    const CloudTaskGrouping& grouping = services_.activity ? services_.activity->grouping() : empty;
    const CloudTaskSummary& summary = grouping.summary;
    title_->setText(uiText("All generation tasks"));
    badge_->setText(QString::number(summary.activeCount));
    counts_->setText(QString::fromStdString(countsLine(summary)));
    const std::string credits = creditsLine(summary);
    credits_->setText(QString::fromStdString(credits));
    credits_->setVisible(!credits.empty());
    attention_->setText(QString::fromStdString(MediaText::format("%d need attention", summary.attentionCount)));
    attentionLine_->setVisible(summary.attentionCount >= 1);

    current_->setGroup(currentGroup(grouping, project_, services_.projects));

    // The other projects' cards keep their place (and their folding) by the project's generation.
    const std::uint64_t own = project_.documentGeneration();
    // Cards still wanted move from others_ to kept, so whatever remains in others_ after the loop
    // belongs to projects without a group. With cards for 3 and 5 and new groups 5 and 9, card 5
    // is reused, 9 is created and 3 is left over for removal.
    std::map<std::uint64_t, CloudTaskProjectCard*> kept;
    std::vector<CloudTaskProjectCard*> order;
    std::size_t othersActive = 0;
    for (const CloudTaskGroup& group : grouping.groups) {
        // The current project already has its own card at the top.
        if (group.owner.generation == own) continue;
        othersActive += group.summary.activeCount;
        CloudTaskProjectCard* card = nullptr;
        if (auto found = others_.find(group.id()); found != others_.end()) {
            card = found->second;
            others_.erase(found);
            card->setGroup(group);
        } else {
            card = new CloudTaskProjectCard(group, false, services_, [this] {
                if (onClose_) onClose_();
            }, content_);
        }
        kept[group.id()] = card;
        order.push_back(card);
    }
    // deleteLater waits for the event loop, so the card is hidden and taken out of the layout at
    // once; otherwise it would keep its space until then. The delay also keeps a card alive if
    // this redraw was started from one of its own handlers.
    for (auto& [generation, card] : others_) {
        cards_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    // Taking every card out first lets the loop below put them back in the grouping's order,
    // wherever they stood before. The current card is then at 0 and the others row at 1, so the
    // first card goes in at 2 and the next at 3.
    for (CloudTaskProjectCard* card : order) cards_->removeWidget(card);
    // After the current card and the "Other projects" row, before the closing stretch.
    int at = cards_->indexOf(othersRow_) + 1;
    for (CloudTaskProjectCard* card : order) {
        cards_->insertWidget(at++, card);
        // A card created while its parent is already visible stays hidden until it is shown.
        card->show();
    }
    // Replaces the map only now that the leftover cards have been dealt with; its old entries
    // point to cards awaiting deletion.
    others_ = std::move(kept);
    othersInOrder_ = std::move(order);
    othersTitle_->setText(QString::fromStdString(MediaText::format("Other projects · %d",
                                                                   static_cast<long long>(othersInOrder_.size()))));
    othersCount_->setText(QString::fromStdString(MediaText::format("%d tasks", othersActive)));
    othersRow_->setVisible(!othersInOrder_.empty());
    // Showing and hiding widgets above can also post layout requests; the later fit they schedule
    // returns early if the height is already right.
    fitHeight();
}

int CloudTasksPopover::neededHeight() const {
    // The scroll area gives its content at least the content's minimum height, which can be more
    // than its height for the panel's width: a scroll bar would show for nothing.
    const auto height = [](const QWidget* w) {
        // Wrapped text makes the height depend on the width, so it is measured at the panel's
        // fixed width where the widget supports that.
        const int forWidth = w->hasHeightForWidth() ? w->heightForWidth(kWidth) : w->sizeHint().height();
        return std::max(forWidth, w->minimumSizeHint().height());
    };
    // The 1 is the divider; the outer layout adds no margins or spacing. A header of 120 and
    // content of 300 need 421. Beyond kMaxHeight the panel stops growing and the cards scroll.
    return std::min(kMaxHeight, height(header_) + 1 + height(content_));
}

void CloudTasksPopover::fitHeight() {
    // Cleared before the resize, so that a layout request caused by it can schedule another fit.
    fitScheduled_ = false;
    // Fixed rather than hinted: a popup window is otherwise kept to two thirds of the screen.
    const int height = neededHeight();
    // setFixedHeight sets both limits, so both must match for the height to count as unchanged.
    // Returning here keeps contentChanged from making the window place itself again for nothing,
    // and ends the cycle of fit and layout request.
    if (height == minimumHeight() && height == maximumHeight()) return;
    setFixedHeight(height);
    emit contentChanged();
}

QSize CloudTasksPopover::sizeHint() const { return {kWidth, neededHeight()}; }

bool CloudTasksPopover::eventFilter(QObject* watched, QEvent* event) {
    // The flag folds a burst of requests into one fit. The zero timer runs it from the event loop,
    // after the content has handled this event, and is dropped if the panel is destroyed first.
    if (watched == content_ && event->type() == QEvent::LayoutRequest && !fitScheduled_) {
        fitScheduled_ = true;
        QTimer::singleShot(0, this, &CloudTasksPopover::fitHeight);
    }
    // The event is only observed: it still goes on to the content, whose layout needs it.
    return QWidget::eventFilter(watched, event);
}

void CloudTasksPopover::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts are set in redraw, so drawing again is enough to translate them.
    if (drawn_ && event->type() == QEvent::LanguageChange) redraw();
}

}  // namespace tavlen
