#include "Tavlen/export/ui/SubtitleExportViews.h"
#include "Tavlen/media/UIText.h"

#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/editor/timeline/SubtitleVisibleCues.h"
#include "Tavlen/export/ui/ElidedLabel.h"
#include "Tavlen/export/ui/ReplaceQuestion.h"
#include "Tavlen/media/PerfCounters.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

QLabel* caption(QWidget* parent, const QString& colour) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return label;
}

const QString kOrange = QStringLiteral("#d9822b");
const QString kSecondary = QStringLiteral("palette(placeholder-text)");

}  // namespace

SubtitleBurnInToggle::SubtitleBurnInToggle(SubtitleExportOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toggle_ = new QCheckBox(uiText("Burn subtitles into the video"), this);
    toggle_->setObjectName(QStringLiteral("burnIn"));
    status_ = caption(this, kSecondary);
    status_->setObjectName(QStringLiteral("burnInStatus"));
    layout->addWidget(toggle_);
    layout->addWidget(status_);
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (options_.burnIn == on) return;
        options_.burnIn = on;
        refresh();
        emit optionsChanged();
    });
    refresh();
}

void SubtitleBurnInToggle::setExportState(const TimelineState& state) {
    state_ = state;
    refresh();
}

QString SubtitleBurnInToggle::statusText() const { return status_->isHidden() ? QString() : status_->text(); }

void SubtitleBurnInToggle::refresh() {
    PerfCounters::countBody("SubtitleBurnInToggle");
    setVisible(state_.subtitle.has_value());
    toggle_->setChecked(options_.burnIn);
    status_->setVisible(options_.burnIn);
    const auto choice = SubtitleVisibleCues::visibleTrackChoice(state_);
    if (!choice) {
        status_->setText(QStringLiteral("⚠ ") + uiText("Every subtitle track is hidden — nothing will be burned."));
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(kOrange));
        return;
    }
    const char* text = *choice == SubtitleTrackChoice::original
                           ? "Burning the original track, with the Burn In tool's style."
                       : *choice == SubtitleTrackChoice::translation
                           ? "Burning the translated track, with the Burn In tool's style."
                           : "Burning both subtitle tracks, with the Burn In tool's style.";
    status_->setText(uiText(text));
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(kSecondary));
}

SubtitleFilesExport::SubtitleFilesExport(SubtitleExportOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    confirm_ = [this](const QString& title, const QString& message) { return askToReplace(this, title, message); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    int index = 0;
    for (const auto& [item, label] : SubtitleExportOptions::offeredItems()) {
        auto* box = new QCheckBox(uiText(label), this);
        box->setObjectName(q(item.id()));
        grid->addWidget(box, index / 2, index % 2, Qt::AlignLeft);
        ++index;
        const SubtitleExportOptions::FileItem it = item;
        connect(box, &QCheckBox::toggled, this, [this, it](bool on) {
            if (on == options_.files.contains(it)) return;
            if (on) options_.files.insert(it);
            else options_.files.erase(it);
            refresh();
            emit optionsChanged();
        });
        boxes_.emplace_back(item, box);
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    auto* note = caption(this, kSecondary);
    note->setText(uiText("Saved into the export folder above, named after the title."));
    layout->addWidget(note);
    conflict_ = caption(this, kOrange);
    conflict_->setObjectName(QStringLiteral("conflict"));
    layout->addWidget(conflict_);
    auto* row = new QHBoxLayout;
    export_ = new QPushButton(uiText("Export Subtitle Files"), this);
    export_->setObjectName(QStringLiteral("exportSubtitles"));
    export_->setToolTip(uiText("Write the checked subtitle files into the export folder"));
    export_->setAutoDefault(false);
    export_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(export_, &QPushButton::clicked, this, &SubtitleFilesExport::requestExport);
    writtenLabel_ = new ElidedLabel(this);
    writtenLabel_->setObjectName(QStringLiteral("written"));
    writtenLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(kSecondary));
    row->addWidget(export_);
    row->addWidget(writtenLabel_, 1);
    row->addStretch(0);
    layout->addLayout(row);
    error_ = caption(this, QStringLiteral("#d03030"));
    error_->setObjectName(QStringLiteral("writeError"));
    error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(error_);
    refresh();
}

void SubtitleFilesExport::setTarget(const TimelineState& state, const std::filesystem::path& folder,
                                    const std::string& stem) {
    state_ = state;
    folder_ = folder;
    stem_ = stem;
    // The language guess runs only when what it reads changed.
    SubtitleFileLanguage::Inputs inputs(state_);
    if (!inputs_ || *inputs_ != inputs) {
        languages_ = SubtitleFileLanguage(inputs);
        inputs_ = std::move(inputs);
    }
    refresh();
}

std::vector<SubtitleFilesPlan::Target> SubtitleFilesExport::targets() const {
    return SubtitleFilesPlan::targets(options_, state_, folder_, stem_, languages_);
}

void SubtitleFilesExport::requestExport() {
    const auto existing = SubtitleFilesPlan::existing(targets());
    if (!existing.empty() &&
        !confirm_(q(SubtitleFilesPlan::replaceTitle(existing)), q(SubtitleFilesPlan::replaceMessage(existing, folder_))))
        return;
    writeFiles();
}

void SubtitleFilesExport::writeFiles() {
    writeError_.reset();
    const auto result = SubtitleFilesPlan::write(targets(), state_);
    written_ = result.written;
    writeError_ = result.error;
    refresh();
}

void SubtitleFilesExport::refresh() {
    PerfCounters::countBody("SubtitleFilesExport");
    setVisible(state_.subtitle.has_value());
    const bool translation = SubtitleFilesPlan::hasTranslation(state_);
    for (auto& [item, box] : boxes_) {
        const QSignalBlocker quiet(box);
        box->setChecked(options_.files.contains(item));
        if (item.track == SubtitleTrackChoice::translation) box->setEnabled(translation);
    }
    const auto planned = targets();
    const auto pending = SubtitleFilesPlan::pending(SubtitleFilesPlan::existing(planned), written_);
    conflict_->setVisible(!pending.empty());
    conflict_->setText(pending.empty() ? QString() : QStringLiteral("⚠ ") + q(SubtitleFilesPlan::conflictNote(pending)));
    export_->setEnabled(!planned.empty());
    QStringList names;
    for (const auto& file : written_) names << q(file.filename().string());
    writtenLabel_->setVisible(!written_.empty());
    writtenLabel_->setFullText(names.isEmpty() ? QString() : QStringLiteral("✔ ") + names.join(QStringLiteral(", ")));
    error_->setVisible(writeError_.has_value());
    error_->setText(q(writeError_.value_or("")));
}

}  // namespace tavlen
