/*
 * Shows the exporter's encode settings in a form and writes the user's changes back. Each
 * control's signal goes through one edit helper, which copies the settings, changes one field and
 * hands the whole copy to the exporter. In the other direction, the exporter's change signal
 * triggers a refresh that loads the settings into the controls. A flag held during the refresh
 * stops the controls' own signals from being taken for user edits. The exporter is kept by
 * reference and must outlive this widget.
 */
#include "Tavlen/export/ui/ExportEncodeSettingsEditor.h"
#include "Tavlen/media/UIText.h"

#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "core/media/VideoEncodeSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlen {
ExportEncodeSettingsEditor::ExportEncodeSettingsEditor(VideoEditExporter& exporter, QWidget* parent)
    : QWidget(parent), exporter_(exporter) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    videoRows_ = new QWidget(this);
    auto* video = new QFormLayout(videoRows_);
    video->setContentsMargins(0, 0, 0, 0);
    encoder_ = new QComboBox(videoRows_);
    // Rows follow the array's order because the change handler uses the row number as an index
    // into the same array.
    for (VideoEncoder e : kAllVideoEncoders) encoder_->addItem(QString::fromStdString(displayName(e)));
    quality_ = new QSpinBox(videoRows_);
    preset_ = new QComboBox(videoRows_);
    for (EncodePreset p : kAllEncodePresets) preset_->addItem(QString::fromStdString(std::string(rawValue(p))));
    fastStart_ = new QCheckBox(uiText("Optimise for web (fast start)"), videoRows_);
    stripMetadata_ = new QCheckBox(uiText("Strip metadata"), videoRows_);
    video->addRow(uiText("Encoder"), encoder_);
    video->addRow(uiText("Quality"), quality_);
    video->addRow(uiText("Preset"), preset_);
    video->addRow(QString(), fastStart_);
    video->addRow(QString(), stripMetadata_);
    layout->addWidget(videoRows_);
    auto* audio = new QFormLayout;
    bitrate_ = new QComboBox(this);
    // The number travels as item data, so storing and finding a bitrate do not depend on the
    // label's wording.
    for (int kbps : AudioHandling::availableBitrates) bitrate_->addItem(QStringLiteral("%1 kbps").arg(kbps), kbps);
    audio->addRow(uiText("AAC audio"), bitrate_);
    layout->addLayout(audio);

    // Connected after the lists are filled: the first item added to an empty combo box changes its
    // current index, which would otherwise be stored as an edit.
    connect(encoder_, &QComboBox::currentIndexChanged, this, [this](int i) {
        edit([i](VideoEncodeSettings& s) { s.encoder = kAllVideoEncoders[static_cast<std::size_t>(i)]; });
    });
    connect(quality_, &QSpinBox::valueChanged, this, [this](int v) {
        // One spin box serves two fields; the encoder stored at that moment decides which of them
        // is written.
        edit([v](VideoEncodeSettings& s) { (isHardware(s.encoder) ? s.hardwareQuality : s.crf) = v; });
    });
    connect(preset_, &QComboBox::currentIndexChanged, this, [this](int i) {
        edit([i](VideoEncodeSettings& s) { s.preset = kAllEncodePresets[static_cast<std::size_t>(i)]; });
    });
    connect(bitrate_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const int kbps = bitrate_->itemData(i).toInt();
        edit([kbps](VideoEncodeSettings& s) { s.audio.kbps = kbps; });
    });
    connect(fastStart_, &QCheckBox::toggled, this, [this](bool on) { edit([on](VideoEncodeSettings& s) { s.fastStart = on; }); });
    connect(stripMetadata_, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](VideoEncodeSettings& s) { s.stripMetadata = on; }); });
    connect(&exporter_, &VideoEditExporter::settingsChanged, this, &ExportEncodeSettingsEditor::refresh);
    refresh();
}

// Starts from the current settings so that fields other than the changed one keep their values. It
// does nothing during a refresh, when the controls are only partly loaded.
template <typename Change>
void ExportEncodeSettingsEditor::edit(Change change) {
    if (refreshing_) return;
    VideoEncodeSettings settings = exporter_.settings();
    change(settings);
    exporter_.setSettings(settings);
}

void ExportEncodeSettingsEditor::setAudioOnly(bool audioOnly) {
    audioOnly_ = audioOnly;
    refresh();
}

void ExportEncodeSettingsEditor::refresh() {
    refreshing_ = true;
    const VideoEncodeSettings& s = exporter_.settings();
    videoRows_->setVisible(!audioOnly_);
    // Assumes that row 0 is the software encoder and row 1 the hardware one, in line with the
    // order of kAllVideoEncoders.
    encoder_->setCurrentIndex(isHardware(s.encoder) ? 1 : 0);
    if (isHardware(s.encoder)) {
        // The range must come before the value, since a spin box clamps a value to the range it
        // has at that time.
        quality_->setRange(VideoEncodeSettings::hardwareQualityRangeMin, VideoEncodeSettings::hardwareQualityRangeMax);
        quality_->setValue(s.hardwareQuality);
        quality_->setPrefix(uiText("quality "));
    } else {
        quality_->setRange(VideoEncodeSettings::crfRangeMin, VideoEncodeSettings::crfRangeMax);
        quality_->setValue(s.crf);
        quality_->setPrefix(QStringLiteral("CRF "));
    }
    preset_->setEnabled(!isHardware(s.encoder));
    // Needs each preset's enum value to equal its position in kAllEncodePresets.
    preset_->setCurrentIndex(static_cast<int>(s.preset));
    // findData returns -1 for a bitrate that is not in the list. The first row is then shown,
    // while the stored number stays as it is.
    bitrate_->setCurrentIndex(std::max(0, bitrate_->findData(s.audio.kbps)));
    fastStart_->setChecked(s.fastStart);
    stripMetadata_->setChecked(s.stripMetadata);
    // Cleared last; a control set after this line would write its value back to the exporter.
    refreshing_ = false;
}

}  // namespace tavlen
