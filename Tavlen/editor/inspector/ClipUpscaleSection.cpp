/*
 * Shows one of two boxes for a clip, an offer to upscale it or the summary of the upscale it has,
 * chosen at each refresh by whether the clip now carries an upscale record. The constructor builds
 * both boxes once; refresh() fills the one that applies and lets showJob() put the status of a
 * listed job in place of the Upscale button. The clip is looked up in the project by its id each
 * time, so edits made elsewhere show up. Upscale and Compare only set a target on the shared
 * UpscaleActivity, while Revert is a command on the project.
 */
#include "Tavlen/editor/inspector/ClipUpscaleSection.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/UpscaleInspectorHost.h"
#include "Tavlen/editor/inspector/UpscaleRules.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "model/project/Localized.h"
#include "model/timeline/ClipUpscaleRecord.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavlen {

namespace {
// The box's layout is a QVBoxLayout, and the constructor relies on that when it casts the layout
// back to add the row of buttons.
QWidget* upscaleBox(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return w;
}

// Translates the format first and then fills its %@ marks from left to right, one value each.
// Values left over after the last mark are dropped, and marks left over after the last value stay
// in the text.
QString filledFormat(std::string_view format, std::initializer_list<QString> values) {
    QString text = InspectorWidgets::text(format);
    for (const QString& v : values) {
        const int at = text.indexOf(QStringLiteral("%@"));
        if (at < 0) break;
        text.replace(at, 2, v);
    }
    return text;
}

// The locale's abbreviated date ("Dec 31, 2026"): its long form without the weekday and with
// the month's short name. Qt offers only the long and the all-digits short form.
QString abbreviatedDate(const QDate& date) {
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // In Qt's date formats three or four d's are the weekday, while d and dd are the day of the
    // month and too short to match. The punctuation and spaces after the weekday go with it:
    // "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" here and "MMM d, yyyy" after the next
    // replacement.
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QPushButton* smallUpscaleButton(std::string_view english, QWidget* parent) {
    auto* b = new QPushButton(InspectorWidgets::text(english), parent);
    QFont f = b->font();
    f.setPixelSize(11);
    b->setFont(f);
    return b;
}
}  // namespace

// The host is read once here, and both the enabled state and the connections of Upscale and
// Compare follow from it, so it has to be installed before the section is made for those buttons
// to work.
ClipUpscaleSection::ClipUpscaleSection(const InspectorContext& context, EditClip clip, QWidget* parent)
    : QWidget(parent), context_(context), clip_(std::move(clip)) {
    setObjectName("ClipUpscaleSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(InspectorWidgets::titleLabel("Upscale", this));
    header->addStretch(1);
    auto* service = new QLabel(QStringLiteral("Pellam"), this);
    QFont small = service->font();
    small.setPixelSize(10);
    service->setFont(small);
    InspectorWidgets::setSecondary(service, 0.45);
    header->addWidget(service);
    column->addLayout(header);
    // The cloud jobs come with their own part of the application, which installs the host.
    UpscaleInspectorHost* host = UpscaleInspectorHost::installed();
    const QString unavailable = InspectorWidgets::text("Cloud upscaling is not available yet.");

    notUpscaledBox_ = upscaleBox(this, 6);
    hint_ = InspectorWidgets::captionLabel({}, notUpscaledBox_);
    hint_->setWordWrap(true);
    notUpscaledBox_->layout()->addWidget(hint_);
    upscale_ = smallUpscaleButton("Upscale…", notUpscaledBox_);
    upscale_->setEnabled(host != nullptr);
    if (!host) upscale_->setToolTip(unavailable);
    upscale_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    notUpscaledBox_->layout()->addWidget(upscale_);
    unavailable_ = InspectorWidgets::noteLabel("Cloud upscaling is not available yet.", this);
    unavailable_->setVisible(host == nullptr);
    // The layout makes the note a child of the box, so it disappears with the box once the clip is
    // upscaled.
    notUpscaledBox_->layout()->addWidget(unavailable_);
    column->addWidget(notUpscaledBox_);

    upscaledBox_ = upscaleBox(this, 6);
    summary_ = InspectorWidgets::captionLabel({}, upscaledBox_);
    summary_->setWordWrap(true);
    QPalette p = summary_->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    summary_->setPalette(p);
    upscaledBox_->layout()->addWidget(summary_);
    original_ = InspectorWidgets::captionLabel({}, upscaledBox_);
    upscaledBox_->layout()->addWidget(original_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    compare_ = smallUpscaleButton("Compare…", upscaledBox_);
    compare_->setEnabled(host != nullptr);
    if (host) InspectorWidgets::help(compare_, "Play the original and the upscaled file side by side");
    else compare_->setToolTip(unavailable);
    revert_ = smallUpscaleButton("Revert to Original", upscaledBox_);
    InspectorWidgets::help(revert_, "Point this clip back at the original file; the upscaled file stays on disk");
    buttons->addWidget(compare_);
    buttons->addWidget(revert_);
    buttons->addStretch(1);
    // QLayout itself has no addLayout(), hence the cast to the type upscaleBox() created.
    static_cast<QVBoxLayout*>(upscaledBox_->layout())->addLayout(buttons);

    column->addWidget(upscaledBox_);

    // Connected with or without a host, since revert() goes through the project alone.
    connect(revert_, &QPushButton::clicked, this, [this] { revert(); });
    if (host) {
        // The window's presenter opens the sheets the targets name.
        connect(upscale_, &QPushButton::clicked, this,
                [this] { UpscaleActivity::shared().setPanel(UpscalePanelTarget{clip_.id}); });
        connect(compare_, &QPushButton::clicked, this, [this] {
            UpscaleActivity::shared().setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::clip, clip_.id});
        });
        // Forgetting the key keeps showJob() from returning early, so the status view is made anew
        // although the clip's original is the same.
        connect(host, &UpscaleInspectorHost::jobsChanged, this, [this] {
            statusOriginal_.clear();
            showJob();
        });
    }
}

// The clip as the project has it now; the copy taken at construction stands in when the id is no
// longer found. Callers ask again each time instead of keeping the reference.
const EditClip& ClipUpscaleSection::current() const {
    const EditClip* c = context_.project.state().clip(clip_.id);
    return c ? *c : clip_;
}

// A false result from the command becomes a notice on the project. Nothing is redrawn here; the
// boxes change at the next refresh().
void ClipUpscaleSection::revert() {
    // The original where it was, else where the search for missing media finds it; one undo
    // step, and the upscaled file stays on disk.
    if (!ProjectClipCommands::revertUpscale(context_.project, clip_.id))
        context_.project.setNotice(localized("The original file could not be found."));
}

// Keeps at most one status view, tied to the clip's original file. A view for the same original is
// left in place across refreshes, but while there is none the host is asked on each call, so a job
// that starts later is still picked up.
void ClipUpscaleSection::showJob() {
    UpscaleInspectorHost* host = UpscaleInspectorHost::installed();
    if (!host) return;
    const std::string original = UpscaleRules::originalKey(current());
    if (status_ && original == statusOriginal_) return;
    if (status_) {
        // Its own button may have brought us here: it goes once the click is over.
        status_->hide();
        status_->deleteLater();
        status_ = nullptr;
    }
    statusOriginal_ = original;
    status_ = host->makeJobStatus(original, this);
    if (status_) {
        // Appended to the section's own column and not to a box, so the status stays visible
        // whichever box is shown.
        layout()->addWidget(status_);
        // Made after the section was shown: it shows only when told.
        status_->show();
    }
    // While a job of this file is listed, it is what the section offers.
    upscale_->setVisible(!status_);
}

void ClipUpscaleSection::refresh() {
    PerfCounters::countBody("ClipUpscaleSection");
    const EditClip& c = current();
    showJob();
    shown_ = c.upscale ? Shown::upscaled : Shown::notUpscaled;
    notUpscaledBox_->setVisible(shown_ == Shown::notUpscaled);
    upscaledBox_->setVisible(shown_ == Shown::upscaled);
    if (shown_ == Shown::notUpscaled) {
        const PixelSize canvas = context_.project.state().canvasSize();
        hint_->setText(UpscaleRules::belowCanvas(c, canvas)
                           ? filledFormat("Below the %@ canvas. Upscaling adds real detail instead of plain scaling.",
                                    {QString::fromStdString(UpscaleRules::canvasText(canvas))})
                           : InspectorWidgets::text("Upscaling adds real detail for a larger canvas or export."));
        // Past this return the clip is known to have an upscale record, which the code below
        // dereferences.
        return;
    }
    const UpscaleRules::Summary s = UpscaleRules::summary(*c.upscale);
    // Stays empty when the record has no time or its time does not parse as an ISO date.
    QString date;
    if (s.madeAt) {
        const QDateTime at = QDateTime::fromString(QString::fromStdString(*s.madeAt), Qt::ISODate);
        // The change to local time comes before the date is taken, because it can move the day:
        // 23:30 UTC on March 1 is already March 2 two hours further east.
        if (at.isValid()) date = abbreviatedDate(at.toLocalTime().date());
    }
    summary_->setText(filledFormat("Upscaled with %@ on %@ · %@", {QString::fromStdString(s.tier), date,
                                                             QString::fromStdString(UpscaleRules::costText(s))}));
    const QString size = s.originalSize ? QString::fromStdString(InspectorSelection::formatDimensions(*s.originalSize))
                                        : QString();
    const QString line = filledFormat("Original %@ kept: %@", {size, QString::fromStdString(s.originalName)});
    // The tooltip holds the whole line, since the label may show it shortened.
    original_->setToolTip(line);
    original_->setText(original_->fontMetrics().elidedText(line, Qt::ElideMiddle, width() > 60 ? width() : 250));
}

}  // namespace tavlen
