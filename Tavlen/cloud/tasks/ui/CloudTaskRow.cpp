/*
 * Lays out a task row that derived classes fill: currentFields supplies the plain data, makeStatus
 * the widget at the end of the title line and makeDetails the extra content of the details box.
 * The constructor creates the permanent widgets, and redraw takes a new snapshot into fields_,
 * replaces the status and details widgets and updates the rest. A click on the details button
 * flips showsDetails_ and redraws, which opens the box and lets the problem text show in full. The
 * problem label keeps its own full text and cuts it again whenever its width changes.
 */
#include "Tavlen/cloud/tasks/ui/CloudTaskRow.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"

#include "Tavlen/cloud/tasks/ui/CloudTaskStyle.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "core/coding/CreditText.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavlen {

// The problem text: at most two lines, the second one shortened, while the details box is
// closed; all of it while it is open. Its tooltip always holds the whole text.
class CloudTaskProblemLabel : public QLabel {
public:
    explicit CloudTaskProblemLabel(QWidget* parent) : QLabel(parent) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    // The line layout in shorten is costly next to this comparison, so a redraw that brings the
    // same text and the same state stops here.
    void setProblem(const QString& text, bool whole) {
        if (text == full_ && whole == whole_) return;
        full_ = text;
        whole_ = whole;
        shorten();
    }
    const QString& full() const { return full_; }

protected:
    // Line breaks depend on the width, so each resize cuts anew from full_. Starting from the text
    // on display would lose the part already left out when the label grows wider.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        shorten();
    }

private:
    void shorten() {
        QString shown = full_;
        const int width = contentsRect().width();
        // At a width of 20 pixels or less no useful line fits, so the text is left whole until a
        // later resize.
        if (!whole_ && width > 20) {
            QString flowing = full_;
            // QTextLayout breaks a line at a line separator but not at a newline. The exchange is
            // one character for one, so text positions stay the same.
            flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QTextLayout layout(flowing, font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            std::vector<QTextLine> lines;
            // Each line needs its width before the next one is created, because that width decides
            // where the next line starts. An invalid line means the text is used up.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                lines.push_back(line);
            }
            layout.endLayout();
            // One or two lines already fit the limit and are shown unchanged.
            if (lines.size() > 2) {
                const QTextLine& second = lines[1];
                QString first = flowing.left(lines[0].textStart() + lines[0].textLength());
                // The first line may end in its own separator; together with the newline added
                // below it would leave a blank line.
                if (first.endsWith(QChar::LineSeparator)) first.chop(1);
                QString rest = flowing.mid(second.textStart(), second.textLength());
                rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                // The second line ends with an ellipsis where the rest is left out.
                const QString tail =
                    fontMetrics().elidedText(rest.trimmed() + QChar(0x2026), Qt::ElideRight, width);
                // A problem that wraps to five lines thus shows its first line, a newline, and its
                // second line ending in an ellipsis.
                shown = first.trimmed() + QLatin1Char('\n') + tail;
            }
        }
        // New text can change the size hint and lead to another resize, which calls this method
        // again; leaving equal text alone ends that circle.
        if (shown != text()) setText(shown);
    }

    QString full_;
    bool whole_ = false;
};

namespace {

// The media icon on its faint rounded tile.
class CloudTaskIconTile : public QWidget {
public:
    explicit CloudTaskIconTile(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }
    void setSymbol(std::string_view name) {
        if (name == symbol_) return;
        symbol_ = std::string(name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tile = palette().color(QPalette::WindowText);
        tile.setAlphaF(0.07);
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        const QPixmap pm = CloudTaskStyle::symbol(symbol_, CloudTaskStyle::secondary(*this), 15, devicePixelRatioF());
        // Centres the 15-pixel symbol in the 26-pixel tile, at (26 - 15) / 2 = 5.5 from each edge.
        // When no pixmap is found, the bare tile remains.
        if (!pm.isNull()) p.drawPixmap(QPointF((width() - 15) / 2.0, (height() - 15) / 2.0), pm);
    }

private:
    std::string symbol_;
};

// The details box's faint rounded background, painted in the theme's own text colour (a style
// sheet would take the theme's colours from its children).
class CloudTaskDetailsBox : public QFrame {
public:
    explicit CloudTaskDetailsBox(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor faint = palette().color(QPalette::WindowText);
        faint.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// Draws the dot at the screen's real resolution: at a ratio of 1.5 the pixmap is 11 pixels wide
// (10.5 rounded), at 2 it is 14. The ratio is set before the painter starts, so the drawing below
// works in the logical size of 7.
QPixmap cloudTaskDot(const QColor& colour, qreal ratio) {
    const int side = 7;
    QPixmap pm(static_cast<int>(side * ratio + 0.5), static_cast<int>(side * ratio + 0.5));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    return pm;
}

// Rejects a missing, negative, infinite or not-a-number amount; zero is a valid amount.
bool rowCreditsUsable(const std::optional<double>& credits) {
    return credits && std::isfinite(*credits) && *credits >= 0;
}

}  // namespace

std::string CloudTaskRow::mediaWord(CloudTaskMediaKind kind) {
    switch (kind) {
    case CloudTaskMediaKind::video: return localized("Video");
    case CloudTaskMediaKind::audio: return localized("Audio");
    case CloudTaskMediaKind::image: return localized("Image");
    }
    // Reached just for a value outside the enumerators; mediaSymbol falls back to video in the
    // same way, so word and icon agree.
    return localized("Video");
}

std::string_view CloudTaskRow::mediaSymbol(CloudTaskMediaKind kind) {
    switch (kind) {
    case CloudTaskMediaKind::video: return "film";
    case CloudTaskMediaKind::audio: return "waveform";
    case CloudTaskMediaKind::image: return "photo";
    }
    return "film";
}

// A usable amount is called estimated when the task has an issue and given plainly otherwise.
// Without a usable amount, a task with no issue reads "Quote pending", while one with an issue
// gets no text and redraw hides the label.
std::optional<std::string> CloudTaskRow::creditsText(std::optional<double> credits, bool hasIssue) {
    if (rowCreditsUsable(credits))
        return localizedFormat(hasIssue ? "Estimated %@ credits" : "%@ credits", formatCredits(*credits));
    if (!hasIssue) return localized("Quote pending");
    return std::nullopt;
}

// Creates the widgets but draws no data: currentFields and makeStatus belong to the derived row,
// and a virtual call from a base constructor does not reach it. The first redraw therefore has to
// come after this constructor.
CloudTaskRow::CloudTaskRow(QWidget* parent) : QWidget(parent) {
    setObjectName("cloud-task-row");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QFrame* line = InspectorWidgets::divider(this);
    line->setFixedHeight(1);
    outer->addWidget(line);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 8, 0, 8);
    content->setSpacing(10);
    outer->addLayout(content);
    auto* tile = new CloudTaskIconTile(this);
    // redraw casts iconTile_ back to CloudTaskIconTile without a check, so nothing else may be
    // stored there.
    iconTile_ = tile;
    // The help functions read fields_ when they are called, so they give the values of the latest
    // drawing and not those of construction time.
    instantHelp(iconTile_, [this] { return QString::fromStdString(mediaWord(fields_.mediaKind)); });
    content->addWidget(iconTile_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    content->addLayout(column, 1);
    const QFont caption = CloudTaskStyle::caption(font());

    // Title line: the title takes what the status leaves.
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    title_ = new ElidedLabel(this, Qt::ElideMiddle);
    title_->setObjectName("cloud-task-title");
    title_->setFont(CloudTaskStyle::semibold(font()));
    title_->setShowsFullTextAsToolTip(false);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    instantHelp(title_, [this] { return QString::fromStdString(fields_.title); });
    titleLine->addWidget(title_, 1);
    // Holds the dot for the row's whole life; redraw appends the status widget behind it.
    statusLine_ = new QHBoxLayout;
    statusLine_->setSpacing(5);
    dot_ = new QLabel(this);
    dot_->setObjectName("cloud-task-dot");
    // Matches the logical side of the pixmap that cloudTaskDot makes.
    dot_->setFixedSize(7, 7);
    statusLine_->addWidget(dot_, 0, Qt::AlignVCenter);
    titleLine->addLayout(statusLine_, 0);
    column->addLayout(titleLine);

    // Model line: the model, a gap, the credits and the details button.
    auto* modelLine = new QHBoxLayout;
    modelLine->setSpacing(8);
    model_ = new ElidedLabel(this, Qt::ElideMiddle);
    model_->setObjectName("cloud-task-model");
    model_->setFont(caption);
    model_->setShowsFullTextAsToolTip(false);
    model_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    CloudTaskStyle::makeSecondary(model_);
    instantHelp(model_, [this] { return QString::fromStdString(fields_.model); });
    modelLine->addWidget(model_, 1);
    credits_ = new QLabel(this);
    credits_->setObjectName("cloud-task-credits");
    credits_->setFont(caption);
    CloudTaskStyle::makeSecondary(credits_);
    modelLine->addWidget(credits_, 0);
    detailsButton_ = new QToolButton(this);
    detailsButton_->setObjectName("cloud-task-details");
    detailsButton_->setFont(caption);
    detailsButton_->setAutoRaise(true);
    detailsButton_->setFocusPolicy(Qt::TabFocus);
    detailsButton_->setCursor(Qt::PointingHandCursor);
    connect(detailsButton_, &QToolButton::clicked, this, &CloudTaskRow::toggleDetails);
    modelLine->addWidget(detailsButton_, 0);
    column->addLayout(modelLine);

    problem_ = new CloudTaskProblemLabel(this);
    problem_->setObjectName("cloud-task-problem");
    problem_->setFont(caption);
    CloudTaskStyle::makeSecondary(problem_);
    instantHelp(problem_, [this] { return QString::fromStdString(fields_.issue.value_or("")); });
    column->addWidget(problem_);

    // The details box, on a faint rounded background across the column.
    detailsBox_ = new CloudTaskDetailsBox(this);
    detailsBox_->setObjectName("cloud-task-details-box");
    detailsBox_->setFont(caption);
    detailsColumn_ = new QVBoxLayout(detailsBox_);
    detailsColumn_->setContentsMargins(9, 7, 9, 7);
    detailsColumn_->setSpacing(5);
    // The media type is the first line of the box; redrawDetails appends the derived row's content
    // below it.
    auto* mediaLine = new QHBoxLayout;
    mediaTypeLabel_ = new QLabel(detailsBox_);
    mediaTypeLabel_->setFont(caption);
    CloudTaskStyle::makeSecondary(mediaTypeLabel_);
    mediaTypeValue_ = new QLabel(detailsBox_);
    mediaTypeValue_->setObjectName("cloud-task-media-type");
    mediaTypeValue_->setFont(caption);
    CloudTaskStyle::makeSecondary(mediaTypeValue_);
    mediaLine->addWidget(mediaTypeLabel_);
    mediaLine->addStretch(1);
    mediaLine->addWidget(mediaTypeValue_);
    detailsColumn_->addLayout(mediaLine);
    detailsBox_->hide();
    column->addWidget(detailsBox_);
}

QLabel* CloudTaskRow::problemLabel() const { return problem_; }

QWidget* CloudTaskRow::detailsBox() const { return detailsBox_; }

// Returns the text as displayed, which may be cut to two lines; the full text is kept in the label
// itself.
QString CloudTaskRow::problemText() const { return problem_->text(); }

// A full redraw is needed because the button's caption, the length of the problem text and the box
// all follow this flag.
void CloudTaskRow::toggleDetails() {
    showsDetails_ = !showsDetails_;
    redraw();
}

void CloudTaskRow::redraw() {
    PerfCounters::countBody("CloudTaskRow");
    drawn_ = true;
    // One snapshot for the whole drawing, so the icon, texts and credits cannot disagree with each
    // other.
    fields_ = currentFields();
    const bool hasIssue = fields_.issue.has_value();
    static_cast<CloudTaskIconTile*>(iconTile_)->setSymbol(mediaSymbol(fields_.mediaKind));
    iconTile_->setAccessibleName(QString::fromStdString(mediaWord(fields_.mediaKind)));
    title_->setFullText(QString::fromStdString(fields_.title));
    title_->setAccessibleName(title_->fullText());
    dot_->setPixmap(cloudTaskDot(hasIssue ? CloudTaskStyle::attention() : CloudTaskStyle::secondary(*this),
                                 devicePixelRatioF()));

    // The status content is made anew at every drawing, kept on one line.
    if (status_) {
        // The old status may contain the button whose click led to this drawing, so it is hidden
        // now and deleted once control is back in the event loop.
        statusLine_->removeWidget(status_);
        status_->hide();
        status_->deleteLater();
    }
    // A derived row may return null, which leaves the dot alone on the status line.
    status_ = makeStatus(this);
    if (status_) {
        status_->setFont(CloudTaskStyle::caption(font()));
        if (auto* label = qobject_cast<QLabel*>(status_)) label->setWordWrap(false);
        // The status keeps its own width, and the title, whose width hint is ignored, is shortened
        // to make room.
        status_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        statusLine_->addWidget(status_, 0, Qt::AlignVCenter);
    }

    model_->setFullText(QString::fromStdString(fields_.model));
    const std::optional<std::string> credits = creditsText(fields_.credits, hasIssue);
    credits_->setText(credits ? QString::fromStdString(*credits) : QString());
    credits_->setVisible(credits.has_value());
    detailsButton_->setText(showsDetails_ ? uiText("Hide details") : uiText("Details"));

    problem_->setProblem(QString::fromStdString(fields_.issue.value_or("")), showsDetails_);
    problem_->setVisible(hasIssue);
    redrawDetails();
}

// Removes the old details content first, then makes new content if the box is open. A closed box
// holds none, so makeDetails is not called for it.
void CloudTaskRow::redrawDetails() {
    if (details_) {
        detailsColumn_->removeWidget(details_);
        details_->hide();
        details_->deleteLater();
        // Cleared here because the return for a closed box sets no new widget; the next drawing
        // would otherwise use a deleted one.
        details_ = nullptr;
    }
    detailsBox_->setVisible(showsDetails_);
    if (!showsDetails_) return;
    mediaTypeLabel_->setText(uiText("Media type"));
    mediaTypeValue_->setText(QString::fromStdString(mediaWord(fields_.mediaKind)));
    details_ = makeDetails(detailsBox_);
    // Null is allowed here too, and the box then shows the media type alone.
    if (details_) detailsColumn_->addWidget(details_);
}

void CloudTaskRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new interface language or theme: every text and colour is made again.
    if (drawn_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)) redraw();
}

}  // namespace tavlen
