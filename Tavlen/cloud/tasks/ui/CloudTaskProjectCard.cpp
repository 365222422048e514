/*
 * Builds a card's fixed widgets once and then fills them from the task group, the activity's lists
 * and the open projects. The constructor, a new group, a fold, a change in the open projects and a
 * language or palette change all end in redraw, which looks the project up afresh and hands the
 * task list to redrawRows. That step matches tasks to existing rows by object address, so a
 * surviving task keeps its widget while new ones get a row and departed ones lose theirs. The
 * header button, chevron, caption and open button stay null on the current project's card.
 */
#include "Tavlen/cloud/tasks/ui/CloudTaskProjectCard.h"

#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/tasks/ui/CloudGenerationTaskRow.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskStyle.h"
#include "Tavlen/cloud/tasks/ui/CloudUpscaleTaskRow.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>
#include <utility>

namespace tavlen {

namespace {

constexpr double kCardRadius = 10;
// Used twice: the constructor adds it to the current card's top margin (12 + 3 = 15) and
// paintEvent fills a strip of this height, so the content stays clear of the strip.
constexpr int kAccentStrip = 3;

// Another project's header: the whole header area is one button that folds the card.
class CloudTaskCardHeaderButton : public QAbstractButton {
public:
    explicit CloudTaskCardHeaderButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The size comes from the row layout that the card puts into the button; before there is one,
    // the size is invalid and gives no hint.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // Draws just a faint fill behind the child labels, and nothing at all unless the pointer is
    // over the button or it has the focus. Pressing doubles the fill's opacity from 0.05 to 0.1.
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor hover = palette().color(QPalette::WindowText);
        hover.setAlphaF(isDown() ? 0.1 : 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()).adjusted(-4, -3, 4, 3), 6, 6);
    }
    // The fill depends on underMouse(), so entering and leaving each have to ask for a repaint.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

QLabel* cardCaptionLabel(QWidget* parent, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    CloudTaskStyle::makeSecondary(label);
    return label;
}

// Children of the header button let its clicks through.
void cardPassesClicks(QWidget* widget) { widget->setAttribute(Qt::WA_TransparentForMouseEvents, true); }

}  // namespace

// Creates every widget the card will ever need apart from the task rows, without their changing
// texts. What depends on isCurrent_ is decided here for good, which is why redraw tests that flag
// or the pointer before it touches the optional widgets.
CloudTaskProjectCard::CloudTaskProjectCard(CloudTaskGroup group, bool isCurrent, const CloudTaskViewServices& services,
                                           std::function<void()> onOpen, QWidget* parent)
    : QFrame(parent), group_(std::move(group)), isCurrent_(isCurrent), services_(services), onOpen_(std::move(onOpen)) {
    setObjectName(isCurrent_ ? "cloud-task-current-card" : "cloud-task-card");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12 + (isCurrent_ ? kAccentStrip : 0), 14, 12);
    column->setSpacing(8);
    const QFont caption = CloudTaskStyle::caption(font());
    const QFont small = CloudTaskStyle::smallCaption(font());

    if (isCurrent_) {
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        const QColor accent = palette().color(QPalette::Highlight);
        line->addWidget(CloudTaskStyle::symbolLabel("viewfinder", accent, 12, this));
        currentLabel_ = new QLabel(this);
        currentLabel_->setObjectName("cloud-task-current-label");
        currentLabel_->setFont(caption);
        QPalette tinted = currentLabel_->palette();
        tinted.setColor(QPalette::WindowText, accent);
        currentLabel_->setPalette(tinted);
        line->addWidget(currentLabel_);
        line->addStretch(1);
        column->addLayout(line);
    }

    // The header row; another project's is the label of its folding button.
    QWidget* headerHost = nullptr;
    // Both kinds of host carry the same row layout, so the title, attention and count code below
    // serves both cards.
    if (isCurrent_) {
        headerHost = new QWidget(this);
    } else {
        header_ = new CloudTaskCardHeaderButton(this);
        header_->setObjectName(QString::fromStdString("cloud-task-project-" + group_.owner.shortID + "-" +
                                                      std::to_string(group_.owner.generation)));
        connect(header_, &QAbstractButton::clicked, this, &CloudTaskProjectCard::toggleExpanded);
        headerHost = header_;
    }
    auto* row = new QHBoxLayout(headerHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!isCurrent_) {
        chevron_ = new QLabel(headerHost);
        chevron_->setFixedSize(12, 12);
        cardPassesClicks(chevron_);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
    title_ = new ElidedLabel(headerHost, Qt::ElideMiddle);
    title_->setObjectName("cloud-task-project-title");
    title_->setFont(CloudTaskStyle::semibold(font()));
    title_->setShowsFullTextAsToolTip(false);
    // An ignored width hint keeps a long project name from widening the card: the title takes the
    // space the other labels leave and is elided in the middle.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    instantHelp(title_, [this] { return title(); });
    row->addWidget(title_, 1);
    if (!isCurrent_) {
        caption_ = cardCaptionLabel(headerHost, small);
        caption_->setObjectName("cloud-task-project-caption");
        cardPassesClicks(caption_);
        row->addWidget(caption_, 0);
    }
    attentionBox_ = new QWidget(headerHost);
    auto* attentionLine = new QHBoxLayout(attentionBox_);
    attentionLine->setContentsMargins(0, 0, 0, 0);
    attentionLine->setSpacing(3);
    attentionIcon_ = CloudTaskStyle::symbolLabel("exclamationmark.circle", CloudTaskStyle::attention(), 11, attentionBox_);
    attentionLine->addWidget(attentionIcon_);
    attention_ = new QLabel(attentionBox_);
    attention_->setObjectName("cloud-task-project-attention");
    attention_->setFont(small);
    CloudTaskStyle::makeAttention(attention_);
    attentionLine->addWidget(attention_);
    // The fixed width makes the title give way first when the header gets narrow; the count label
    // below does the same.
    attentionBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    cardPassesClicks(attentionBox_);
    row->addWidget(attentionBox_, 0);
    count_ = cardCaptionLabel(headerHost, caption);
    count_->setObjectName("cloud-task-project-count");
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    cardPassesClicks(count_);
    row->addWidget(count_, 0);
    column->addWidget(headerHost);

    if (!isCurrent_) {
        open_ = new QPushButton(this);
        open_->setObjectName(QString::fromStdString("cloud-task-open-" + group_.owner.shortID));
        open_->setFlat(true);
        open_->setFont(caption);
        open_->setCursor(Qt::PointingHandCursor);
        // The arrow follows the words.
        open_->setLayoutDirection(Qt::RightToLeft);
        open_->setIcon(CloudTaskStyle::symbolIcon("arrow.up.right", CloudTaskStyle::secondary(*this), 10));
        open_->setIconSize(QSize(10, 10));
        CloudTaskStyle::makeSecondary(open_);
        open_->setForegroundRole(QPalette::PlaceholderText);
        {
            // Push button text is drawn in the ButtonText role, so that role needs the secondary
            // colour as well.
            QPalette secondary = open_->palette();
            secondary.setColor(QPalette::ButtonText, CloudTaskStyle::secondary(*this));
            open_->setPalette(secondary);
        }
        open_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; text-align: left; }"));
        connect(open_, &QPushButton::clicked, this, &CloudTaskProjectCard::openThisProject);
        // The button's own right-to-left direction would mirror AlignLeft to the right edge;
        // AlignAbsolute keeps it at the left.
        column->addWidget(open_, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    }

    rowsBox_ = new QWidget(this);
    rowsColumn_ = new QVBoxLayout(rowsBox_);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(0);
    column->addWidget(rowsBox_);
    empty_ = cardCaptionLabel(this, caption);
    empty_->setObjectName("cloud-task-project-empty");
    column->addWidget(empty_);

    // Opening, closing or moving a project to another window state can change the title, the
    // caption and the open button, so both signals redraw the whole card. Without a project list
    // the card still works and treats its project as closed.
    if (services_.projects) {
        connect(services_.projects, &OpenProjects::projectsChanged, this, &CloudTaskProjectCard::redraw);
        connect(services_.projects, &OpenProjects::windowsChanged, this, &CloudTaskProjectCard::redraw);
    }
    // Has to come last, because redraw uses the widgets created above.
    redraw();
}

// The new group must belong to the same project: the object names and isCurrent_ were fixed in the
// constructor. The fold state is left as it is, and rows of tasks that are still listed are
// reused.
void CloudTaskProjectCard::setGroup(CloudTaskGroup group) {
    group_ = std::move(group);
    redraw();
}

void CloudTaskProjectCard::toggleExpanded() {
    if (isCurrent_) return;
    isExpanded_ = !isExpanded_;
    redraw();
}

// Matches by document generation and not by title, and returns the first match in the list's
// order. A non-null result also proves that services_.projects is set, which redraw relies on.
VideoEditProject* CloudTaskProjectCard::openProject() const {
    if (!services_.projects) return nullptr;
    for (VideoEditProject* project : services_.projects->allProjects())
        if (project && project->documentGeneration() == group_.owner.generation) return project;
    return nullptr;
}

void CloudTaskProjectCard::openThisProject() {
    VideoEditProject* project = openProject();
    if (!project) return;
    // The panel may close (and take this card with it) in onOpen: keep what the rest needs.
    OpenProjects* projects = services_.projects;
    // A copy, because destroying the card during the call would otherwise destroy the very
    // function that is running. After the call no member may be used, hence the local pointers.
    const std::function<void()> onOpen = onOpen_;
    if (onOpen) onOpen();
    projects->bringToFront(*project);
}

// An open project gives its present display name, so a rename shows at the next drawing; the
// owner's stored title stands in once the project is closed.
QString CloudTaskProjectCard::title() const {
    if (VideoEditProject* project = openProject()) return QString::fromStdString(project->displayName());
    return QString::fromStdString(group_.owner.title);
}

std::vector<CloudTaskRow*> CloudTaskProjectCard::rows() const { return rowsInOrder_; }

void CloudTaskProjectCard::redraw() {
    PerfCounters::countBody("CloudTaskProjectCard");
    // From here on changeEvent may redraw. Before this point a palette or language event could
    // arrive while some widget pointers are still unset.
    drawn_ = true;
    VideoEditProject* project = openProject();
    const CloudTaskSummary& summary = group_.summary;
    if (currentLabel_) currentLabel_->setText(uiText("Current project"));
    title_->setFullText(title());
    title_->setAccessibleName(title_->fullText());
    if (!isCurrent_) {
        // The theme's expander triangles: its chevron pair differs in size and weight.
        chevron_->setPixmap(CloudTaskStyle::symbol(isExpanded_ ? "pan-down-symbolic" : "pan-end-symbolic",
                                                   CloudTaskStyle::secondary(*this), 12, devicePixelRatioF()));
        QString caption;
        // With an open project that has its window the caption stays empty, and the label is then
        // hidden so that it takes no room in the header.
        if (!project) caption = uiText("Project closed");
        else if (services_.projects->needsWindow(*project)) caption = uiText("Background project");
        caption_->setText(caption);
        caption_->setVisible(!caption.isEmpty());
        const QString value = isExpanded_ ? uiText("Expanded") : uiText("Collapsed");
        header_->setAccessibleDescription(value);
        header_->setProperty("accessibilityValue", value);
        header_->setAccessibleName(title());
    }
    attention_->setText(QString::fromStdString(MediaText::format("%d need attention", summary.attentionCount)));
    attentionBox_->setVisible(summary.attentionCount >= 1);
    count_->setText(QString::fromStdString(MediaText::format("%d tasks", summary.activeCount)));

    // A folded card has shown == false, which hides the open button, the rows and the empty note
    // together. An unfolded card shows either rows or the note, depending on whether the summary
    // has ids.
    const bool shown = isCurrent_ || isExpanded_;
    const bool hasTasks = !summary.ids.empty();
    if (open_) {
        // The project test also guards the dereference in the button text below.
        const bool offered = shown && hasTasks && project;
        if (offered)
            open_->setText(services_.projects->needsWindow(*project) ? uiText("Open this project")
                                                                     : uiText("Switch to this project"));
        open_->setVisible(offered);
    }
    // Passing false drops the rows instead of hiding them, so unfolding the card again makes new
    // rows without the state of the old ones.
    redrawRows(shown && hasTasks);
    empty_->setText(uiText("No generation tasks in this project"));
    empty_->setVisible(shown && !hasTasks);
    updateGeometry();
}

// Brings the row widgets in line with the tasks of this project in four steps: list the wanted
// tasks, reuse or make a row for each, retire the leftovers, and lay the result out in order.
void CloudTaskProjectCard::redrawRows(bool shown) {
    // Each entry pairs a task's address with a function that makes its row, so a widget is
    // constructed just for a task that has none yet.
    std::vector<std::pair<const void*, std::function<CloudTaskRow*()>>> wanted;
    if (shown && services_.activity) {
        const std::uint64_t generation = group_.owner.generation;
        // Generations are listed before upscales, and that is the order on screen. The captured
        // pointer keeps the task alive until its row is made.
        for (const auto& run : services_.activity->generations())
            if (run && run->owner().generation == generation && services_.generations)
                wanted.emplace_back(run.get(), [this, run] {
                    return new CloudGenerationTaskRow(run, *services_.generations, services_.now, rowsBox_);
                });
        for (const auto& job : services_.activity->upscales())
            if (job && job->owner.generation == generation && services_.upscales)
                wanted.emplace_back(job.get(), [this, job] {
                    return new CloudUpscaleTaskRow(job, *services_.upscales, services_.now, rowsBox_);
                });
    }
    // For example, with rows for A and C and wanted tasks A, B, A: A's row moves to kept, B gets a
    // new row, the second A is skipped, and C remains in rowsByTask_ to be retired below.
    std::map<const void*, CloudTaskRow*> kept;
    std::vector<CloudTaskRow*> order;
    for (auto& [task, make] : wanted) {
        if (kept.count(task)) continue;  // an item listed twice shows once
        auto found = rowsByTask_.find(task);
        CloudTaskRow* row = nullptr;
        if (found != rowsByTask_.end()) {
            row = found->second;
            // Erasing what is reused leaves exactly the departed tasks in the map for the next
            // loop.
            rowsByTask_.erase(found);
        } else {
            row = make();
        }
        kept[task] = row;
        order.push_back(row);
    }
    // Rows whose task left go later: one of their buttons may be what removed it.
    for (auto& [task, row] : rowsByTask_) {
        // Taken out of the layout and hidden at once, so the row is gone from view although the
        // object lives until control returns to the event loop.
        rowsColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Adding appends at the end, so all rows are taken out first; otherwise a reused row would
    // keep its old place when the order changes.
    for (CloudTaskRow* row : order) rowsColumn_->removeWidget(row);
    for (CloudTaskRow* row : order) {
        rowsColumn_->addWidget(row);
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        row->show();
    }
    // Replaces the map that still points at the retired rows; a later drawing would otherwise
    // touch deleted widgets.
    rowsByTask_ = std::move(kept);
    rowsInOrder_ = std::move(order);
    rowsBox_->setVisible(!rowsInOrder_.empty());
}

void CloudTaskProjectCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it is sharp and not
    // cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kCardRadius, kCardRadius);
    p.fillPath(shape, palette().color(QPalette::Base));
    if (isCurrent_) {
        // The accent strip along the top, inside the card's rounded top corners.
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRectF(card.left(), card.top(), card.width(), kAccentStrip), palette().color(QPalette::Highlight));
        p.restore();
    }
    QColor edge = palette().color(QPalette::PlaceholderText);
    edge.setAlphaF(0.3);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// Texts and tinted pixmaps are stored in the child widgets, so a new language or palette reaches
// them through a full redraw.
void CloudTaskProjectCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (drawn_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)) redraw();
}

}  // namespace tavlen
