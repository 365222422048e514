/*
 * Builds a form over one VideoEncodeSettings value and keeps controls and value in step. A user's
 * change goes through edit, which alters a copy, stores it if it differs, refreshes the controls
 * and then emits the new settings. Values set from outside refresh the form without that signal.
 * The refreshing flag stops control signals raised by refresh from being taken for user changes.
 * The pipeline decides which sections and rows show, and retranslate fills in the fixed texts and
 * ends in refresh, which sets those that depend on the settings.
 */
#include "Tavlen/editor/widgets/EncodeSettingsSections.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace tavlen {
namespace {

QLabel* formCaption(QWidget* parent, const char* objectName, int pixels, double alpha) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(pixels);
    l->setFont(f);
    // Captions wrap by default; the callers that need a single line, such as the slider's end
    // labels, turn wrapping off afterwards.
    keepSecondaryInk(l, alpha);
    return l;
}

// A picker row: its title at the leading edge, the menu at the trailing edge.
QWidget* pickerRow(QWidget* parent, const char* objectName, QLabel*& title, QComboBox*& menu) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    title = new QLabel(row);
    menu = new QComboBox(row);
    // The menu's name comes from the row's: "presetRow" gives "presetPicker". A row name without
    // "Row" would leave both widgets with the same name.
    menu->setObjectName(QString::fromLatin1(objectName).replace("Row", "Picker"));
    h->addWidget(title);
    h->addStretch(1);
    h->addWidget(menu);
    return row;
}

// Turns a stored value into its menu position, which works because the menus are filled in the
// order of these arrays. A value that is not listed gives -1, which a combo box shows as no
// choice.
template <typename E, std::size_t N>
int indexOf(const std::array<E, N>& cases, E value) {
    for (std::size_t i = 0; i < N; ++i)
        if (cases[i] == value) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The order matters: all controls are built first, then shown or hidden for the pipeline, then
// connected, and filled with text and values last.
EncodeSettingsSections::EncodeSettingsSections(Pipeline pipeline, QWidget* parent)
    : QWidget(parent), pipeline_(pipeline) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Each call of section points this at the new section's layout, so a section must be filled
    // before the next one is made.
    QVBoxLayout* rows = nullptr;
    video_ = section("videoSection", rows);
    // Each section has a header of this same name, so the search has to start at the section and
    // not at the whole form.
    videoHeader_ = video_->findChild<QLabel*>("sectionHeader");
    encoderLabel_ = new QLabel(video_);
    crfChoice_ = new QRadioButton(video_);
    crfChoice_->setObjectName("encoderCRF");
    hardwareChoice_ = new QRadioButton(video_);
    hardwareChoice_->setObjectName("encoderHardware");
    auto* choices = new QButtonGroup(this);
    choices->addButton(crfChoice_);
    choices->addButton(hardwareChoice_);
    {
        auto* h = new QHBoxLayout;
        h->addWidget(encoderLabel_, 0, Qt::AlignTop);
        h->addStretch(1);
        auto* v = new QVBoxLayout;
        v->setSpacing(4);
        v->addWidget(crfChoice_);
        v->addWidget(hardwareChoice_);
        h->addLayout(v);
        rows->addLayout(h);
    }
    {
        auto* group = new QVBoxLayout;
        group->setSpacing(4);
        auto* head = new QHBoxLayout;
        qualityTitle_ = new QLabel(video_);
        qualityTitle_->setObjectName("qualityTitle");
        qualityValue_ = formCaption(video_, "qualityValue", 13, 0.6);
        qualityValue_->setWordWrap(false);
        QFont mono = qualityValue_->font();
        mono.setFamily(QStringLiteral("monospace"));
        // The hint makes Qt look for another fixed-width font where this family is missing. With
        // digits of equal width the number does not shift while the slider moves.
        mono.setStyleHint(QFont::Monospace);
        qualityValue_->setFont(mono);
        head->addWidget(qualityTitle_);
        head->addStretch(1);
        head->addWidget(qualityValue_);
        group->addLayout(head);
        qualitySlider_ = new QSlider(Qt::Horizontal, video_);
        qualitySlider_->setObjectName("qualitySlider");
        qualitySlider_->setSingleStep(1);
        qualitySlider_->setPageStep(1);
        group->addWidget(qualitySlider_);
        auto* ends = new QHBoxLayout;
        qualityMin_ = formCaption(video_, "qualityMinLabel", 10, 0.45);
        qualityMax_ = formCaption(video_, "qualityMaxLabel", 10, 0.45);
        qualityMin_->setWordWrap(false);
        qualityMax_->setWordWrap(false);
        ends->addWidget(qualityMin_);
        ends->addStretch(1);
        ends->addWidget(qualityMax_);
        group->addLayout(ends);
        qualityNote_ = formCaption(video_, "qualityNote", 11, 0.6);
        group->addWidget(qualityNote_);
        rows->addLayout(group);
    }
    presetRow_ = pickerRow(video_, "presetRow", presetLabel_, preset_);
    // These names are set once, here; unlike the other menus, this one is not touched by
    // retranslate.
    for (EncodePreset p : kAllEncodePresets) preset_->addItem(QString::fromStdString(displayName(p)));
    rows->addWidget(presetRow_);
    presetNote_ = formCaption(video_, "presetNote", 11, 0.6);
    rows->addWidget(presetNote_);
    capsRows_ = new QWidget(video_);
    {
        auto* caps = new QVBoxLayout(capsRows_);
        caps->setContentsMargins(0, 0, 0, 0);
        caps->addWidget(pickerRow(capsRows_, "resolutionRow", resolutionLabel_, resolution_));
        // Empty for now: retranslate sets the texts by position, so there must be one item for
        // each array entry.
        for (std::size_t i = 0; i < kAllResolutionLimits.size(); ++i) resolution_->addItem(QString());
        caps->addWidget(pickerRow(capsRows_, "frameRateRow", frameRateLabel_, frameRate_));
        for (std::size_t i = 0; i < kAllFrameRateLimits.size(); ++i) frameRate_->addItem(QString());
        capsNote_ = formCaption(capsRows_, "capsNote", 11, 0.6);
        caps->addWidget(capsNote_);
    }
    rows->addWidget(capsRows_);
    column->addWidget(video_);

    audio_ = section("audioSection", rows);
    audioHeader_ = audio_->findChild<QLabel*>("sectionHeader");
    audioModeRow_ = pickerRow(audio_, "audioModeRow", audioModeLabel_, audioMode_);
    for (std::size_t i = 0; i < AudioHandling::allModes.size(); ++i) audioMode_->addItem(QString());
    rows->addWidget(audioModeRow_);
    bitrateRow_ = pickerRow(audio_, "bitrateRow", bitrateLabel_, bitrate_);
    // The number itself travels as the item's data. Refresh finds the item by it and the handler
    // reads it back, so neither depends on the translated text.
    for (int kbps : AudioHandling::availableBitrates) bitrate_->addItem(QString(), kbps);
    rows->addWidget(bitrateRow_);
    audioNote_ = formCaption(audio_, "audioNote", 11, 0.6);
    rows->addWidget(audioNote_);
    column->addWidget(audio_);

    output_ = section("outputSection", rows);
    outputHeader_ = output_->findChild<QLabel*>("sectionHeader");
    fastStart_ = new QCheckBox(output_);
    fastStart_->setObjectName("fastStart");
    instantHelp(fastStart_, std::string("Adds -movflags +faststart. Leave this on for anything you upload; it changes "
                                        "nothing about the picture or sound."));
    rows->addWidget(fastStart_);
    fastStartNote_ = formCaption(output_, "fastStartNote", 11, 0.6);
    rows->addWidget(fastStartNote_);
    stripMetadata_ = new QCheckBox(output_);
    stripMetadata_->setObjectName("stripMetadata");
    instantHelp(stripMetadata_,
                std::string("Adds -map_metadata -1. Useful before sharing a file; the picture and sound are untouched."));
    rows->addWidget(stripMetadata_);
    stripMetadataNote_ = formCaption(output_, "stripMetadataNote", 11, 0.6);
    rows->addWidget(stripMetadataNote_);
    column->addWidget(output_);
    column->addStretch(1);

    // Needs the video, audio and output widgets above to exist, as it uses their pointers
    // unchecked.
    showPipelineParts();

    connect(crfChoice_, &QRadioButton::toggled, this, [this](bool on) {
        // Switching encoder toggles both buttons, one off and one on. Acting on the one that goes
        // on gives a single edit.
        if (on) edit([](VideoEncodeSettings& s) { s.encoder = VideoEncoder::softwareCRF; });
    });
    connect(hardwareChoice_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) edit([](VideoEncodeSettings& s) { s.encoder = VideoEncoder::hardware; });
    });
    auto storeSlider = [this] {
        const int v = qualitySlider_->value();
        // The two encoders keep separate quality values and the slider writes to the one in use,
        // so switching encoder and back finds the earlier number again.
        edit([v](VideoEncodeSettings& s) { (isHardware(s.encoder) ? s.hardwareQuality : s.crf) = v; });
    };
    // Only a move stores: a stored value outside the range stays as it is (the slider sits at
    // its end) through a press and release that leaves the handle where it was.
    connect(qualitySlider_, &QSlider::valueChanged, this, storeSlider);
    // The signal activated comes from a user's choice and not from setCurrentIndex, so refresh can
    // set the menus without setting off these handlers. The position is used directly as an array
    // index.
    connect(preset_, &QComboBox::activated, this, [this](int i) {
        edit([i](VideoEncodeSettings& s) { s.preset = kAllEncodePresets[static_cast<std::size_t>(i)]; });
    });
    connect(resolution_, &QComboBox::activated, this, [this](int i) {
        edit([i](VideoEncodeSettings& s) { s.resolution = kAllResolutionLimits[static_cast<std::size_t>(i)]; });
    });
    connect(frameRate_, &QComboBox::activated, this, [this](int i) {
        edit([i](VideoEncodeSettings& s) { s.frameRate = kAllFrameRateLimits[static_cast<std::size_t>(i)]; });
    });
    connect(audioMode_, &QComboBox::activated, this, [this](int i) {
        edit([i](VideoEncodeSettings& s) { s.audio.mode = AudioHandling::allModes[static_cast<std::size_t>(i)]; });
    });
    connect(bitrate_, &QComboBox::activated, this, [this](int i) {
        const int kbps = bitrate_->itemData(i).toInt();
        edit([kbps](VideoEncodeSettings& s) { s.audio.kbps = kbps; });
    });
    connect(fastStart_, &QCheckBox::toggled, this, [this](bool on) { edit([on](VideoEncodeSettings& s) { s.fastStart = on; }); });
    connect(stripMetadata_, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](VideoEncodeSettings& s) { s.stripMetadata = on; }); });
    // Runs refresh at its end, with the connections already in place; the refreshing flag keeps
    // the first values from being reported as edits.
    retranslate();
}

// A source file shows every part. A timeline with sound only keeps just the audio section, and any
// other pipeline keeps all three sections but loses the size and rate limits and the choice of
// audio mode. Visibility that depends on the settings as well is left to refresh.
void EncodeSettingsSections::showPipelineParts() {
    const bool picture = pipeline_ != Pipeline::timelineAudioOnly;
    video_->setVisible(picture);
    output_->setVisible(picture);
    capsRows_->setVisible(pipeline_ == Pipeline::sourceFile);
    audioModeRow_->setVisible(pipeline_ == Pipeline::sourceFile);
}

void EncodeSettingsSections::setPipeline(Pipeline pipeline) {
    if (pipeline == pipeline_) return;
    pipeline_ = pipeline;
    showPipelineParts();
    // The bitrate's title and the audio note depend on the pipeline.
    retranslate();
}

// Returns the outer box and hands back, through rows, the layout of the framed panel inside it,
// which the caller fills. The header has no text until retranslate.
QWidget* EncodeSettingsSections::section(const char* objectName, QVBoxLayout*& rows) {
    auto* box = new QWidget(this);
    box->setObjectName(objectName);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* header = new QLabel(box);
    header->setObjectName("sectionHeader");
    QFont hf = header->font();
    hf.setBold(true);
    header->setFont(hf);
    v->addWidget(header);
    auto* panel = new QFrame(box);
    panel->setObjectName("sectionPanel");
    panel->setFrameShape(QFrame::StyledPanel);
    rows = new QVBoxLayout(panel);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(8);
    v->addWidget(panel);
    // The section's controls are children of the section itself, laid out in the panel.
    return box;
}

// The one way a control changes the settings. The change runs on a copy, so a choice that alters
// nothing ends here without a signal. Moving the slider from 23 to 20, for example, stores 20,
// updates the number beside the title and emits once.
template <typename Change>
void EncodeSettingsSections::edit(Change change) {
    if (refreshing_) return;
    VideoEncodeSettings next = settings_;
    change(next);
    if (next == settings_) return;
    settings_ = next;
    // Refreshing before the signal means listeners find a form that already matches. One that
    // passes the same settings back through setSettings stops at its equality check, so no loop
    // forms.
    refresh();
    emit edited(settings_);
}

void EncodeSettingsSections::setSettings(const VideoEncodeSettings& settings) {
    // Returns early for equal settings and emits nothing for new ones, since the change came from
    // the owner.
    if (settings == settings_) return;
    settings_ = settings;
    refresh();
}

// The name affects just the note under the quality slider, and there only while the hardware
// encoder is chosen.
void EncodeSettingsSections::setHardwareEncoder(std::string ffmpegEncoder) {
    if (ffmpegEncoder == hardwareEncoder_) return;
    hardwareEncoder_ = std::move(ffmpegEncoder);
    refresh();
}

void EncodeSettingsSections::refresh() {
    PerfCounters::countBody("EncodeSettingsSections");
    // Setting a radio button or a slider's range raises the same signals as a user's action. While
    // this is set, edit returns at once; otherwise half-updated controls would write back into the
    // settings being shown.
    refreshing_ = true;
    const VideoEncodeSettings& s = settings_;
    const bool hardware = isHardware(s.encoder);
    // Qt does not let the checked button of an exclusive group be unchecked directly, so of these
    // two calls the one that passes true makes the switch.
    crfChoice_->setChecked(!hardware);
    hardwareChoice_->setChecked(hardware);
    qualityTitle_->setText(uiText(hardware ? "Quality" : "Quality (CRF)"));
    const int stored = hardware ? s.hardwareQuality : s.crf;
    qualityValue_->setText(QString::number(stored));
    // A new range can pull the slider's old value to one of its ends and signal that. The
    // refreshing flag keeps this value from overwriting the stored one.
    if (hardware) qualitySlider_->setRange(VideoEncodeSettings::hardwareQualityRangeMin, VideoEncodeSettings::hardwareQualityRangeMax);
    else qualitySlider_->setRange(VideoEncodeSettings::crfRangeMin, VideoEncodeSettings::crfRangeMax);
    {
        const QSignalBlocker quiet(qualitySlider_);
        // A stored value outside the range puts the handle at the nearer end, while the number
        // above still shows the stored value.
        qualitySlider_->setValue(stored);
    }
    // The ends trade meaning: a higher CRF gives a smaller file, a higher hardware quality a
    // better picture.
    qualityMin_->setText(uiText(hardware ? "Smaller file" : "Better quality"));
    qualityMax_->setText(uiText(hardware ? "Better quality" : "Smaller file"));
    // Three cases: the CRF encoder describes its current value, an encoder name containing "vaapi"
    // gets the graphics chip note, and any other name gets the x264 note.
    if (!hardware) {
        qualityNote_->setText(uiText(s.crfDescription()));
    } else if (hardwareEncoder_.find("vaapi") != std::string::npos) {
        qualityNote_->setText(uiText("Uses the video engine of the graphics chip (VAAPI): several times faster and light on "
                                     "the processor. At the same file size it looks slightly worse than the CRF encoder."));
    } else {
        qualityNote_->setText(uiText("Uses x264 with its fastest preset, as no video engine of the graphics chip is "
                                     "available: several times faster. At the same file size it looks worse than the CRF "
                                     "encoder."));
    }
    // Hiding the preset leaves its stored value alone, so it is back when the CRF encoder is
    // chosen again.
    presetRow_->setVisible(!hardware);
    presetNote_->setVisible(!hardware);
    preset_->setCurrentIndex(indexOf(kAllEncodePresets, s.preset));
    resolution_->setCurrentIndex(indexOf(kAllResolutionLimits, s.resolution));
    frameRate_->setCurrentIndex(indexOf(kAllFrameRateLimits, s.frameRate));

    const bool source = pipeline_ == Pipeline::sourceFile;
    // Timeline sound counts as AAC whatever mode is stored, and the stored mode is left unchanged.
    // So a timeline shows both bitrate and note, a source file in AAC mode shows just the bitrate,
    // and a source file in another mode just the note.
    const bool aac = !source || s.audio.mode == AudioHandling::Mode::aac;
    audioMode_->setCurrentIndex(indexOf(AudioHandling::allModes, s.audio.mode));
    bitrateRow_->setVisible(aac);
    // A stored bitrate that is not in the list is not found and gives -1: the menu shows no choice
    // and the setting stays as it is.
    bitrate_->setCurrentIndex(bitrate_->findData(s.audio.kbps));
    audioNote_->setVisible(!source || !aac);
    if (source) {
        audioNote_->setText(uiText("Audio is copied untouched, so nothing is lost. Sources that mp4 cannot carry (PCM, "
                                   "AC-3) fall back to AAC automatically."));
    } else {
        audioNote_->setText(uiText("The timeline’s sound is mixed, so it is always encoded as AAC."));
    }
    {
        const QSignalBlocker a(fastStart_), b(stripMetadata_);
        fastStart_->setChecked(s.fastStart);
        stripMetadata_->setChecked(s.stripMetadata);
    }
    // Must be reached on every path: a return added above it would leave the form ignoring all
    // further input.
    refreshing_ = false;
}

// Replaces texts in place instead of rebuilding the menus, so the chosen positions and the bitrate
// data survive a change of language.
void EncodeSettingsSections::retranslate() {
    videoHeader_->setText(uiText("Video"));
    audioHeader_->setText(uiText("Audio"));
    outputHeader_->setText(uiText("Output"));
    encoderLabel_->setText(uiText("Encoder"));
    crfChoice_->setText(uiText("H.264 CRF — best size"));
    hardwareChoice_->setText(uiText("Hardware — fastest"));
    presetLabel_->setText(uiText("Preset"));
    presetNote_->setText(uiText("Slower presets spend more time looking for savings — same quality, smaller file."));
    resolutionLabel_->setText(uiText("Resolution"));
    for (std::size_t i = 0; i < kAllResolutionLimits.size(); ++i)
        resolution_->setItemText(static_cast<int>(i), uiText(displayName(kAllResolutionLimits[i])));
    frameRateLabel_->setText(uiText("Frame rate"));
    for (std::size_t i = 0; i < kAllFrameRateLimits.size(); ++i)
        frameRate_->setItemText(static_cast<int>(i), uiText(displayName(kAllFrameRateLimits[i])));
    capsNote_->setText(uiText("Resolution and frame rate are only ever lowered, never raised."));
    audioModeLabel_->setText(uiText("Audio"));
    for (std::size_t i = 0; i < AudioHandling::allModes.size(); ++i)
        audioMode_->setItemText(static_cast<int>(i), uiText(displayName(AudioHandling::allModes[i])));
    bitrateLabel_->setText(uiText(pipeline_ == Pipeline::sourceFile ? "Bitrate" : "AAC bitrate"));
    const QString kbpsFormat = uiText("%lld kbps");
    for (int i = 0; i < bitrate_->count(); ++i) {
        // A fresh copy for each item, because replace alters the string it is called on. 192 gives
        // "192 kbps"; on a shared string the second item would find no placeholder left and repeat
        // the first number.
        QString label = kbpsFormat;
        bitrate_->setItemText(i, label.replace(QLatin1String("%lld"), QString::number(bitrate_->itemData(i).toInt())));
    }
    fastStart_->setText(uiText("Optimise for web streaming"));
    fastStartNote_->setText(
        uiText("Moves the index to the front of the file so it can start playing before it finishes downloading."));
    stripMetadata_->setText(uiText("Strip source metadata"));
    stripMetadataNote_->setText(uiText("Drops the tags the source file carries — camera model, shooting date, location, chapters."));
    // The quality texts and the audio note depend on the settings and are set there, so they too
    // need this call to change language.
    refresh();
}

void EncodeSettingsSections::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A change of language or locale reaches the widget as an event, so the owner need not call
    // retranslate for it.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retranslate();
}

// Wraps the sections in a scroll area for use as a page of its own, with the pipeline fixed to a
// source file.
EncodeSettingsView::EncodeSettingsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("encodeSettingsScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the view, so the long notes wrap to it; with the horizontal bar
    // off, wider content could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* margins = new QVBoxLayout(page);
    margins->setContentsMargins(12, 12, 12, 12);
    sections_ = new EncodeSettingsSections(EncodeSettingsSections::Pipeline::sourceFile, page);
    margins->addWidget(sections_);
    scroll->setWidget(page);
    column->addWidget(scroll);
    PerfCounters::countBody("EncodeSettingsView");
}

}  // namespace tavlen
