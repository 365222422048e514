/*
 * Shows the queue's output folder in one row and lets the user choose or clear it. The widget
 * keeps no copy of the choice: both buttons write to the queue, and the queue's
 * outputDirectoryChanged signal brings control back to refresh(), which reads the folder again and
 * sets every text. The queue is held by reference, so it must outlive the picker.
 */
#include "Tavlen/tools/queueviews/OutputLocationPicker.h"

#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavlen {
namespace {

QFont callout(QFont f) {
    f.setPixelSize(12);
    return f;
}

}  // namespace

OutputLocationPicker::OutputLocationPicker(EncodeQueue& queue, QWidget* parent)
    : QWidget(parent), queue_(queue), panel_([] { return chooseFolder(std::nullopt); }) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    saveTo_ = new QLabel(this);
    saveTo_->setObjectName("saveToLabel");
    saveTo_->setFont(callout(saveTo_->font()));
    saveTo_->setForegroundRole(QPalette::PlaceholderText);
    folder_ = new ElidedLabel(this);
    folder_->setObjectName("outputFolderLabel");
    folder_->setFont(callout(folder_->font()));
    choose_ = new QPushButton(this);
    choose_->setObjectName("chooseOutputFolder");
    choose_->setFont(callout(choose_->font()));
    instantHelp(choose_, std::string("Where finished files are written"));
    reset_ = new QPushButton(this);
    reset_->setObjectName("resetOutputFolder");
    reset_->setFont(callout(reset_->font()));
    instantHelp(reset_, std::string("Go back to writing next to each source file"));
    row->addWidget(saveTo_);
    row->addWidget(folder_);
    row->addWidget(choose_);
    row->addWidget(reset_);
    row->addStretch(1);

    connect(choose_, &QPushButton::clicked, this, &OutputLocationPicker::choose);
    connect(reset_, &QPushButton::clicked, this, &OutputLocationPicker::reset);
    connect(&queue_, &EncodeQueue::outputDirectoryChanged, this, &OutputLocationPicker::refresh);
    // The labels and buttons have no text until this first call; later calls come from the queue's
    // signal and from language changes.
    refresh();
}

void OutputLocationPicker::choose() {
    // A missing panel function counts as a cancelled choice, and a cancelled choice leaves the
    // queue as it was.
    std::optional<std::filesystem::path> folder = panel_ ? panel_() : std::nullopt;
    if (!folder) return;
    queue_.setOutputDirectory(std::move(folder));
    // Comes after the new folder is set, so that the pending items are refreshed against it and
    // not against the old one.
    queue_.refreshPendingOutputURLs();
}

void OutputLocationPicker::reset() {
    queue_.setOutputDirectory(std::nullopt);
    queue_.refreshPendingOutputURLs();
}

void OutputLocationPicker::refresh() {
    PerfCounters::countBody("OutputLocationPicker");
    saveTo_->setText(uiText("Save to"));
    choose_->setText(uiText("Choose…"));
    reset_->setText(uiText("Reset"));
    const auto& folder = queue_.outputDirectory();
    QString name;
    if (folder) {
        // A path with a trailing slash has an empty filename: "/a/b/" becomes "/a/b" here and is
        // shown as "b". The root "/" still has none after that step, so the whole path is shown.
        std::filesystem::path shown = folder->filename().empty() ? folder->parent_path() : *folder;
        name = QString::fromStdString(shown.filename().empty() ? shown.string() : shown.filename().string());
    } else {
        name = uiText("Same folder as source");
    }
    folder_->setFullText(name);
    folder_->updateGeometry();
    reset_->setVisible(folder.has_value());
}

void OutputLocationPicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

}  // namespace tavlen
