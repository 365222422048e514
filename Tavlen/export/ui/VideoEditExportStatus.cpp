/*
 * Turns the exporter's current state into one panel of text, progress and a finished-file row. The
 * constructor builds every widget once and wires the exporter's change signals to refresh, which
 * then decides what is visible. Refresh copies the exporter's values into a snapshot and passes it
 * to ExportStatusTexts::content together with the panel's own document generation, so the wording
 * and the choice of parts are made there. Coloured labels carry their raw tone as a property,
 * which refresh turns into a readable ink after the texts are set.
 */
#include "Tavlen/export/ui/VideoEditExportStatus.h"
#include "platform/text/LinuxWords.h"

#include "model/project/Localized.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/FileReveal.h"
#include "Tavlen/export/ui/ExportStatusTexts.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A tone of its own for a caption's text (red, orange, green), darkened or lightened until it
// reads at text contrast on the view's background, in whatever theme.
void inkIn(QLabel* label, const QColor& tone) {
    // The background is read from the label's own palette, so the ink suits whatever the label
    // currently inherits. Only WindowText is replaced.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, AppThemes::readableInk(tone, colours.color(QPalette::Window)));
    label->setPalette(colours);
}

// Plain text format matters because captions show error messages and names: a "<" in them must
// appear as typed and not start markup. A colour is only stored as the "tone" property here;
// refresh applies it. Without a colour no property is set and the label keeps its palette ink.
QLabel* caption(QWidget* parent, const char* name, const QString& colour = {}) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!colour.isEmpty()) label->setProperty("tone", QColor(colour));
    return label;
}

// A caption in the palette's own secondary ink, so it follows the theme.
QLabel* secondaryCaption(QWidget* parent, const char* name) {
    // No tone is passed, so the colouring pass in refresh skips this label and the palette role
    // stays in force.
    QLabel* label = caption(parent, name);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

// The generation callback must be callable already during construction, because the closing
// refresh invokes it. That refresh also needs every widget to exist, so it stays last; it gives
// the panel its right state when it opens in the middle of an export.
VideoEditExportStatus::VideoEditExportStatus(VideoEditExporter& exporter,
                                             std::function<std::uint64_t()> documentGeneration, QWidget* parent)
    : QWidget(parent), exporter_(exporter), documentGeneration_(std::move(documentGeneration)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    progressLabel_ = caption(this, "progressLabel");
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // A thousand steps let the bar move by tenths of a percent.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    layout->addWidget(progressLabel_);
    layout->addWidget(progress_);

    error_ = caption(this, "error", QStringLiteral("#d03030"));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Caps the error at four lines of the caption's reduced font, so a long message cannot stretch
    // the panel: with a line spacing of 16 the limit is 66 pixels. Top alignment keeps the start
    // of the message in view.
    error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * 4 + 2);
    error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(error_);

    finishedRow_ = new QWidget(this);
    finishedRow_->setObjectName(QStringLiteral("finishedRow"));
    auto* row = new QHBoxLayout(finishedRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* check = new QLabel(QStringLiteral("✔"), finishedRow_);
    // This label is not kept in a member; refresh reaches it through its tone property.
    check->setProperty("tone", QColor(0x2e, 0x9e, 0x44));
    finishedName_ = new ElidedLabel(finishedRow_);
    finishedName_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    finishedName_->setObjectName(QStringLiteral("finishedName"));
    revealButton_ = new QPushButton(q(localized(platform::text::finderWords("Show in Finder"))), finishedRow_);
    revealButton_->setObjectName(QStringLiteral("reveal"));
    revealButton_->setToolTip(q(localized(platform::text::finderWords("Reveal the exported file in Finder"))));
    connect(revealButton_, &QPushButton::clicked, this, [this] {
        // The URL is read again at the click, not captured when the row was shown, and a click
        // after it has been cleared does nothing.
        if (exporter_.finishedURL()) reveal(*exporter_.finishedURL());
    });
    row->addWidget(check);
    row->addWidget(finishedName_, 1);
    row->addWidget(revealButton_);
    layout->addWidget(finishedRow_);

    loudness_ = secondaryCaption(this, "loudness");
    loudnessWarning_ = caption(this, "loudnessWarning", QStringLiteral("#d9822b"));
    waiting_ = secondaryCaption(this, "waiting");
    layout->addWidget(loudness_);
    layout->addWidget(loudnessWarning_);
    layout->addWidget(waiting_);

    // A braced list needs one element type, so these four signals share a signature; the two below
    // are connected on their own.
    for (auto signal : {&VideoEditExporter::errorMessageChanged, &VideoEditExporter::finishedURLChanged,
                        &VideoEditExporter::finishedAudioLevelsChanged, &VideoEditExporter::ownerChanged})
        connect(&exporter_, signal, this, &VideoEditExportStatus::refresh);
    connect(&exporter_, &VideoEditExporter::isExportingChanged, this, &VideoEditExportStatus::refresh);
    connect(&exporter_, &VideoEditExporter::progressChanged, this, &VideoEditExportStatus::refresh);
    refresh();
}

void VideoEditExportStatus::reveal(const std::filesystem::path& file) { FileReveal::showInFolder(file); }

// Recomputes every part from scratch, so it can run after any signal and in any order. Parts
// without content are both hidden and emptied, which leaves no text of an earlier export behind.
void VideoEditExportStatus::refresh() {
    PerfCounters::countBody("VideoEditExportStatus");
    ExportStatusTexts::Snapshot snapshot;
    // Without an owner the snapshot's generation and name keep their defaults.
    if (const auto& owner = exporter_.owner()) {
        snapshot.ownerGeneration = static_cast<std::uint64_t>(owner->generation);
        snapshot.ownerName = owner->name;
    }
    snapshot.isExporting = exporter_.isExporting();
    snapshot.progress = exporter_.progress();
    snapshot.errorMessage = exporter_.errorMessage();
    snapshot.finishedURL = exporter_.finishedURL();
    snapshot.finishedAudioLevels = exporter_.finishedAudioLevels();
    const auto shown = ExportStatusTexts::content(snapshot, documentGeneration_());

    progress_->setVisible(shown.progressLabel.has_value());
    progressLabel_->setVisible(shown.progressLabel.has_value());
    // Clamped before scaling so the value stays within the bar's range: 0.4567 becomes 456, and
    // 1.2 becomes 1000.
    progress_->setValue(static_cast<int>(std::clamp(snapshot.progress, 0.0, 1.0) * 1000));
    progressLabel_->setText(q(shown.progressLabel.value_or("")));
    error_->setVisible(shown.error.has_value());
    error_->setText(q(shown.error.value_or("")));
    finishedRow_->setVisible(shown.finishedName.has_value());
    finishedName_->setFullText(q(shown.finishedName.value_or("")));
    loudness_->setVisible(shown.loudness.has_value());
    loudness_->setText(shown.loudness ? q(shown.loudness->summary) : QString());
    // The warning is an optional inside the optional loudness report, so the report is tested
    // first; a report may come with a summary alone.
    const bool warns = shown.loudness && shown.loudness->warning;
    loudnessWarning_->setVisible(warns);
    loudnessWarning_->setText(warns ? q(*shown.loudness->warning) : QString());
    waiting_->setVisible(shown.waiting.has_value());
    waiting_->setText(q(shown.waiting.value_or("")));
    // The search is recursive and so includes the check mark inside the finished row. Starting
    // from the stored tone each time keeps repeated adjustments from building on an already
    // altered colour.
    for (QLabel* label : findChildren<QLabel*>())
        if (const QVariant tone = label->property("tone"); tone.isValid()) inkIn(label, tone.value<QColor>());
}

}  // namespace tavlen
