/*
 * Builds the recording setup sheet and keeps its widgets in step with plain fields holding the
 * options, the microphone choice and the output path. An edit by the user writes one field and
 * then calls refresh(), which pushes the fields back into the widgets while refreshing_ mutes
 * their signals. Showing the view loads the microphones and the saved choice. Start goes through
 * an access check when a microphone is wanted, then stores the choice and hands the options to the
 * coordinator. Construction needs build() before retranslate(), which fills in the texts of the
 * widgets build() created blank.
 */
#include "Tavlen/editor/recording/ScreenRecordingSetupView.h"
#include "Tavlen/media/files/FileDialogListing.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/recording/MicrophoneAccessCheck.h"
#include "Tavlen/editor/recording/MicrophoneChoice.h"
#include "Tavlen/editor/recording/OutputFolderDisplay.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "platform/capture/PulseAudioCapture.h"
#include "platform/system/Places.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>

namespace tavlen {

namespace {

namespace fs = std::filesystem;

// A chosen path longer than this did not come from a sane save dialog.
constexpr std::size_t kSetupLongestPath = 4096;
constexpr int kSetupMargin = 14;
constexpr int kSetupSaveToGap = 6;

// Orange marks the note shown when no microphone is found; red serves the footer's errors and the
// record symbol.
const QColor kSetupOrange(255, 149, 0);
const QColor kSetupRed(255, 59, 48);

// The texts of the source kinds, in their order.
const char* setupSourceKindText(ScreenRecordingOptions::SourceKind kind) {
    // With no default branch, a compiler that warns about switches can point at a newly added
    // kind; the return after the switch answers for a value outside the enumerators.
    switch (kind) {
        case ScreenRecordingOptions::SourceKind::display: return "Entire display";
        case ScreenRecordingOptions::SourceKind::window: return "A window";
        case ScreenRecordingOptions::SourceKind::region: return "Custom region";
    }
    return "Entire display";
}

void setupSetInk(QWidget* w, const QColor& ink) { keepToneInk(w, ink); }

void setupSetSecondary(QWidget* w) { keepSecondaryInk(w, 0.6); }

// Scales the widget's current font, so 10 pt becomes 8.5 pt. A font set in pixels reports a point
// size of -1, which would scale to an invalid size, hence the fixed 9 pt.
void setupSetCaptionFont(QWidget* w) {
    QFont f = w->font();
    f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 0.85 : 9.0);
    w->setFont(f);
}

// The caption starts without text; retranslate() or refresh() sets it. Word wrap makes its height
// depend on the sheet's width, which is why fitHeight() asks the layout for a height at that
// width.
QLabel* setupCaption(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    setupSetCaptionFont(label);
    setupSetSecondary(label);
    return label;
}

// A row with its title at the leading edge and its control at the trailing edge.
QWidget* setupRow(QWidget* parent, const char* objectName, QLabel*& title, QWidget* control) {
    // `title` is an output: the new label is handed back so that retranslate() can set its text.
    // The control may be created without a parent, since the row takes it over here. The layout
    // holds the title at index 0, the stretch at 1 and the control at 2; the device row in build()
    // relies on that order.
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    title = new QLabel(row);
    h->addWidget(title);
    h->addStretch(1);
    control->setParent(row);
    h->addWidget(control);
    return row;
}

QFrame* setupDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A ring with a filled dot: the record symbol.
QIcon setupRecordIcon() {
    QIcon icon;
    // Drawn at two sizes so the icon has a sharp pixmap for each. The numbers are fractions of the
    // side: at 16 the ring's box starts at 1.28 and its pen is 1.6 wide, so the outer edge lies at
    // 0.48, still inside the pixmap. The dot is 7.36 wide and centred, as 0.27 + 0.46 + 0.27 makes
    // 1.
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = side;
        p.setPen(QPen(kSetupRed, s / 10.0));
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.setPen(Qt::NoPen);
        p.setBrush(kSetupRed);
        p.drawEllipse(QRectF(s * 0.27, s * 0.27, s * 0.46, s * 0.46));
        // The painter has to let go of the pixmap before the icon takes its copy.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The environment variable also catches a Wayland session in which Qt itself runs through XWayland
// and reports another platform name. A variable that is set but empty doesn't count.
bool setupOnWayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (wayland && *wayland) || QGuiApplication::platformName() == QLatin1String("wayland");
}

// Compares the last four characters without regard to case: "Clip.MOV" passes, "clip.mp4" does
// not. The length test comes first because size() - 4 would wrap around for a shorter name. The
// cast to unsigned char is needed because tolower is undefined for negative values, which the
// bytes of a UTF-8 name can be.
bool setupEndsWithMov(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".mov";
}

}  // namespace

ScreenRecordingSetupView::ScreenRecordingSetupView(VideoEditProject& project, ScreenRecordingCoordinator& coordinator,
                                                   QWidget* parent)
    : QWidget(parent), project_(&project), coordinator_(&coordinator),
      accessCheck_(std::make_unique<MicrophoneAccessCheck>()), wayland_(setupOnWayland()) {
    setObjectName("screenRecordingSetupView");
    // The proposed path: the last used folder with a default file name. It stays in outputURL_ and
    // reaches options_ when recording starts.
    outputURL_ = (fs::path(ScreenRecordingOptions::lastDirectory()) / ScreenRecordingRecovery::defaultRecordingFileName())
                     .string();
    build();
    // Both connections use the view as context, so they end with it. A project change updates just
    // the frame rate line, and a new coordinator message just the footer, without touching the
    // other controls.
    connect(&project, &VideoEditProject::stateChanged, this, [this] { refreshFrameRate(); });
    connect(&coordinator, &ScreenRecordingCoordinator::errorMessageChanged, this, [this] { refreshFooter(); });
    retranslate();
}

// Defined here because the header only forward-declares MicrophoneAccessCheck, and unique_ptr
// needs the complete type to delete it.
ScreenRecordingSetupView::~ScreenRecordingSetupView() = default;

// Nothing is reloaded here, so replacements have to be set before the view is shown if the first
// loadMicrophones() is to use them.
void ScreenRecordingSetupView::setServices(Services services) { services_ = std::move(services); }

// Runs `use` on the supplied settings or, without any, on a QSettings that lives just for this
// call. The callback must therefore not keep the reference it is given.
template <typename Use>
void ScreenRecordingSetupView::withSettings(Use use) {
    if (services_.settings) return use(*services_.settings);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    use(settings);
}

// Adds a titled, framed box to the form. `header` and `rows` are outputs, and the returned frame
// is the parent for the section's widgets. build() reuses one `rows` variable, so rows must be
// added before the next section() call overwrites it.
QWidget* ScreenRecordingSetupView::section(QVBoxLayout* form, QLabel*& header, QVBoxLayout*& rows) {
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    header = new QLabel(box);
    QFont hf = header->font();
    hf.setBold(true);
    header->setFont(hf);
    v->addWidget(header);
    auto* panel = new QFrame(box);
    panel->setFrameShape(QFrame::StyledPanel);
    rows = new QVBoxLayout(panel);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(6);
    v->addWidget(panel);
    form->addWidget(box);
    return panel;
}

void ScreenRecordingSetupView::build() {
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(kSetupMargin, kSetupMargin, kSetupMargin, kSetupMargin);
    title_ = new QLabel(header);
    title_->setObjectName("setupTitle");
    QFont tf = title_->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() > 0 ? tf.pointSizeF() * 1.1 : 11.0);
    title_->setFont(tf);
    close_ = new QPushButton(header);
    close_->setObjectName("closeButton");
    close_->setAutoDefault(false);  // Return belongs to Start Recording
    instantHelp(close_, std::string("Close without recording"));
    // The button asks the coordinator to end the configuring instead of closing the view itself.
    // The pointer is checked because the coordinator is held through a QPointer, which turns null
    // when it is destroyed.
    connect(close_, &QPushButton::clicked, this, [this] {
        if (coordinator_) coordinator_->cancelConfiguring();
    });
    h->addWidget(title_);
    h->addStretch(1);
    h->addWidget(close_);
    column->addWidget(header);
    column->addWidget(setupDivider(this));

    // The form.
    auto* formBox = new QWidget(this);
    auto* form = new QVBoxLayout(formBox);
    form->setContentsMargins(kSetupMargin, 10, kSetupMargin, 12);
    form->setSpacing(12);
    QVBoxLayout* rows = nullptr;

    QWidget* source = section(form, sourceHeader_, rows);
    sourceKind_ = new QComboBox;
    sourceKind_->setObjectName("sourceKindPicker");
    // Items go in the order of allSourceKinds, so a combo index is also an index into that array;
    // the slot below, retranslate() and refresh() depend on this. The ratio picker follows the
    // same rule with its own array. The texts stay blank until retranslate().
    for (auto kind : ScreenRecordingOptions::allSourceKinds)
        sourceKind_->addItem(QString(), QString::fromLatin1(ScreenRecordingOptions::rawValue(kind).data()));
    rows->addWidget(setupRow(source, "sourceKindRow", recordLabel_, sourceKind_));
    ratio_ = new QComboBox;
    ratio_->setObjectName("regionRatioPicker");
    for (auto ratio : RegionAspectRatios::allCases) ratio_->addItem(QString(), QString::fromLatin1(rawValue(ratio).data()));
    ratioRow_ = setupRow(source, "regionRatioRow", ratioLabel_, ratio_);
    rows->addWidget(ratioRow_);
    ratioHint_ = setupCaption(source, "regionHint");
    rows->addWidget(ratioHint_);
    waylandNote_ = setupCaption(source, "waylandNote");
    rows->addWidget(waylandNote_);
    // Connected after the items are added: the first addItem moves the index from -1 to 0, and the
    // slot would then call refresh() while later widgets are still null.
    connect(sourceKind_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Changes made by refresh() are not the user's and must not start another refresh. An
        // index of -1 means no current item and would turn into a huge array index in the cast.
        if (refreshing_ || index < 0) return;
        options_.sourceKind = ScreenRecordingOptions::allSourceKinds[static_cast<std::size_t>(index)];
        refresh();
    });
    connect(ratio_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0) return;
        options_.regionRatio = RegionAspectRatios::allCases[static_cast<std::size_t>(index)];
        refresh();
    });

    QWidget* audio = section(form, audioHeader_, rows);
    computerAudio_ = new QCheckBox(audio);
    computerAudio_->setObjectName("computerAudioToggle");
    rows->addWidget(computerAudio_);
    computerAudioHint_ = setupCaption(audio, "computerAudioHint");
    rows->addWidget(computerAudioHint_);
    microphone_ = new QCheckBox(audio);
    microphone_->setObjectName("microphoneToggle");
    rows->addWidget(microphone_);
    device_ = new QComboBox;
    device_->setObjectName("microphoneDevicePicker");
    // The picker's hint comes from a minimum of 18 characters rather than from the longest device
    // name, so a long name can't demand more room than the fixed sheet width leaves.
    device_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device_->setMinimumContentsLength(18);
    deviceRow_ = setupRow(audio, "microphoneDeviceRow", deviceLabel_, device_);
    // The picker takes the row's room: microphones that read alike differ only at the end of
    // their names ("… (44.1 kHz)").
    if (auto* row = qobject_cast<QBoxLayout*>(deviceRow_->layout())) {
        // Index 1 is the stretch setupRow() put between title and control. Its share goes to 0 and
        // the picker's to 1, so spare width goes to the picker.
        row->setStretch(1, 0);
        row->setStretchFactor(device_, 1);
    }
    device_->setSizePolicy(QSizePolicy::Expanding, device_->sizePolicy().verticalPolicy());
    rows->addWidget(deviceRow_);
    microphoneNote_ = setupCaption(audio, "microphoneNote");
    rows->addWidget(microphoneNote_);
    connect(computerAudio_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        options_.capturesSystemAudio = on;
        refresh();
    });
    connect(microphone_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        microphoneEnabled_ = on;
        refresh();
    });
    connect(device_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0) return;
        // The device is remembered by the ID in the item data, not by its text, since different
        // microphones can have names that read alike.
        selectedMicrophoneID_ = device_->itemData(index).toString().toStdString();
        refresh();
    });

    QWidget* pointer = section(form, pointerHeader_, rows);
    showPointer_ = new QCheckBox(pointer);
    showPointer_->setObjectName("showPointerToggle");
    rows->addWidget(showPointer_);
    showClicks_ = new QCheckBox(pointer);
    showClicks_->setObjectName("showClicksToggle");
    rows->addWidget(showClicks_);
    // The pointer and click settings are stored independently: switching the pointer off leaves
    // the click setting as it was.
    connect(showPointer_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        options_.cursor.showsCursor = on;
        refresh();
    });
    connect(showClicks_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        options_.cursor.showsClicks = on;
        refresh();
    });

    QWidget* output = section(form, outputHeader_, rows);
    // A label rather than a control, because the rate is the project's and can't be chosen here.
    // It has no parent until setupRow() adopts it.
    frameRate_ = new QLabel;
    frameRate_->setObjectName("frameRateText");
    setupSetSecondary(frameRate_);
    rows->addWidget(setupRow(output, "frameRateRow", frameRateLabel_, frameRate_));
    auto* saveTo = new QWidget(output);
    saveTo->setObjectName("saveToRow");
    auto* sh = new QHBoxLayout(saveTo);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(0);
    saveToLabel_ = new QLabel(saveTo);
    // Cutting in the middle keeps the start of the name and its extension readable. The Ignored
    // policy below drops the text's width from the layout's demands, so a long name is shortened
    // instead of pushing the button out of the row.
    fileName_ = new ElidedLabel(saveTo, Qt::ElideMiddle);
    fileName_->setObjectName("outputFileName");
    fileName_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    choose_ = new QPushButton(saveTo);
    choose_->setObjectName("chooseOutputButton");
    choose_->setAutoDefault(false);
    QFont cf = choose_->font();
    cf.setPointSizeF(cf.pointSizeF() > 0 ? cf.pointSizeF() * 0.9 : 9.0);
    choose_->setFont(cf);
    instantHelp(choose_, std::string("Where the recording is written"));
    connect(choose_, &QPushButton::clicked, this, [this] { chooseOutputLocation(); });
    sh->addWidget(saveToLabel_);
    sh->addSpacing(12);
    sh->addWidget(fileName_, 1);
    sh->addSpacing(kSetupSaveToGap);
    sh->addWidget(choose_);
    rows->addWidget(saveTo);
    // Cut at the left, so the innermost folders, which tell similar paths apart, stay visible.
    folderLine_ = new ElidedLabel(output, Qt::ElideLeft);
    folderLine_->setObjectName("outputFolderLine");
    folderLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setupSetCaptionFont(folderLine_);
    setupSetSecondary(folderLine_);
    rows->addWidget(folderLine_);

    column->addWidget(formBox);
    column->addWidget(setupDivider(this));

    // Footer.
    auto* footer = new QWidget(this);
    auto* f = new QHBoxLayout(footer);
    f->setContentsMargins(kSetupMargin, kSetupMargin, kSetupMargin, kSetupMargin);
    footerError_ = new QLabel(footer);
    footerError_->setObjectName("footerError");
    footerError_->setWordWrap(true);
    // Plain text keeps a message holding a path or characters such as "<" from being taken for
    // rich text.
    footerError_->setTextFormat(Qt::PlainText);
    setupSetCaptionFont(footerError_);
    setupSetInk(footerError_, kSetupRed);
    // Room for three lines and 2 spare pixels: a line spacing of 14 gives 44. This has to follow
    // the caption font, as the metrics are read from the label's current font.
    footerError_->setMaximumHeight(footerError_->fontMetrics().lineSpacing() * 3 + 2);
    footerError_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    start_ = new QPushButton(footer);
    start_->setObjectName("startRecordingButton");
    start_->setIcon(setupRecordIcon());
    start_->setDefault(true);
    start_->setAutoDefault(true);
    instantHelp(start_, std::string("Start recording with these settings"), HelpShortcut::returnKey());
    connect(start_, &QPushButton::clicked, this, [this] { startRecording(); });
    f->addWidget(footerError_, 1);
    // Keeps the button at its own width while no message shows.
    f->addStretch(0);
    f->addSpacing(8);
    f->addWidget(start_, 0, Qt::AlignBottom);
    column->addWidget(footer);
}

// The width is fixed, so the height is what the rows and their wrapped captions need at that
// width; fixing it lets the sheet around the view follow as rows come and go.
void ScreenRecordingSetupView::fitHeight() {
    if (!layout()) return;
    const int height = layout()->totalHeightForWidth(sheetWidth);
    // Setting the height can bring another LayoutRequest, which event() answers by calling this
    // again; leaving an equal height alone ends that circle. The second test still fixes the
    // height when the view happens to have the right size but its limits are open.
    if (height != this->height() || minimumHeight() != maximumHeight()) setFixedHeight(height);
}

bool ScreenRecordingSetupView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A view opened with the microphone on measures its rows before the style has given the
    // controls their sizes; once they have them the view fits again, so no caption is cut.
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

// Can run again at any time after build(). Fixed texts are set directly; those that depend on
// state, such as the microphone note and the frame rate, come from the refresh() at the end.
void ScreenRecordingSetupView::retranslate() {
    title_->setText(uiText("Record Screen"));
    close_->setText(uiText("Close"));
    sourceHeader_->setText(uiText("Source"));
    recordLabel_->setText(uiText("Record"));
    // Replacing the text in place keeps the current selection and the item data, which clearing
    // and refilling the picker would lose.
    for (std::size_t i = 0; i < ScreenRecordingOptions::allSourceKinds.size(); ++i)
        sourceKind_->setItemText(static_cast<int>(i), uiText(setupSourceKindText(ScreenRecordingOptions::allSourceKinds[i])));
    ratioLabel_->setText(uiText("Aspect ratio"));
    for (std::size_t i = 0; i < RegionAspectRatios::allCases.size(); ++i)
        ratio_->setItemText(static_cast<int>(i), uiText(title(RegionAspectRatios::allCases[i])));
    ratioHint_->setText(uiText("Drag a region on any one display. Return confirms, Escape cancels."));
    // The portal records every window of a Wayland desktop: the panel, which stays so the recording
    // can be stopped, is in the picture.
    waylandNote_->setText(uiText("On Wayland, the control panel can’t be kept out of a display or region recording."));
    audioHeader_->setText(uiText("Audio"));
    computerAudio_->setText(uiText("Computer audio"));
    computerAudioHint_->setText(uiText("Includes sound Orvik itself is playing."));
    microphone_->setText(uiText("Microphone"));
    deviceLabel_->setText(uiText("Device"));
    pointerHeader_->setText(uiText("Pointer"));
    showPointer_->setText(uiText("Show pointer"));
    showClicks_->setText(uiText("Show clicks"));
    outputHeader_->setText(uiText("Output"));
    frameRateLabel_->setText(uiText("Frame rate"));
    saveToLabel_->setText(uiText("Save to"));
    choose_->setText(uiText("Choose…"));
    start_->setText(uiText("Start Recording"));
    refresh();
}

void ScreenRecordingSetupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event when a translator is installed or removed, so an open sheet changes
    // language without being rebuilt.
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void ScreenRecordingSetupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadMicrophones();
}

// Writes the whole state into the widgets and reads nothing back from them. refreshing_ stays true
// while the controls change, so their slots return early. The footer comes last because it ends in
// fitHeight(), which has to measure the rows after their texts and visibility are settled.
void ScreenRecordingSetupView::refresh() {
    PerfCounters::countBody("ScreenRecordingSetupView");
    refreshing_ = true;
    // A kind missing from the list falls back to the first entry, so the picker always has a
    // selection.
    const auto kindIndex = [&] {
        for (std::size_t i = 0; i < ScreenRecordingOptions::allSourceKinds.size(); ++i)
            if (ScreenRecordingOptions::allSourceKinds[i] == options_.sourceKind) return static_cast<int>(i);
        return 0;
    }();
    sourceKind_->setCurrentIndex(kindIndex);
    for (std::size_t i = 0; i < RegionAspectRatios::allCases.size(); ++i)
        if (RegionAspectRatios::allCases[i] == options_.regionRatio) ratio_->setCurrentIndex(static_cast<int>(i));
    const bool region = options_.sourceKind == ScreenRecordingOptions::SourceKind::region;
    ratioRow_->setVisible(region);
    ratioHint_->setVisible(region);
    waylandNote_->setVisible(wayland_);

    computerAudio_->setChecked(options_.capturesSystemAudio);
    microphone_->setChecked(microphoneEnabled_);
    // The device list is rebuilt only when the microphones change, so an open menu stays put.
    bool sameList = device_->count() == static_cast<int>(microphoneDevices_.size());
    for (int i = 0; sameList && i < device_->count(); ++i)
        sameList = device_->itemData(i).toString().toStdString() == microphoneDevices_[static_cast<std::size_t>(i)].id &&
                   device_->itemText(i).toStdString() == microphoneDevices_[static_cast<std::size_t>(i)].name;
    if (!sameList) {
        // Clearing moves the index to -1 and the first added item moves it to 0. Without
        // refreshing_ the slot would take that first device as the user's choice and overwrite
        // selectedMicrophoneID_.
        device_->clear();
        for (const auto& d : microphoneDevices_)
            device_->addItem(QString::fromStdString(d.name), QString::fromStdString(d.id));
    }
    // findData gives -1 for an ID that isn't in the list, which leaves the picker without a
    // current item instead of showing a wrong device.
    device_->setCurrentIndex(device_->findData(QString::fromStdString(selectedMicrophoneID_)));
    device_->setEnabled(!microphoneDevices_.empty());
    deviceRow_->setVisible(microphoneEnabled_);
    microphoneNote_->setVisible(microphoneEnabled_);
    if (microphoneDevices_.empty()) {
        microphoneNote_->setText(uiText("No microphone found. The screen recording will still work."));
        setupSetInk(microphoneNote_, kSetupOrange);
    } else {
        microphoneNote_->setText(uiText("Recorded to its own track. If computer audio is on too, use headphones to "
                                        "avoid echo — Orvik doesn’t cancel echo."));
        // Clears the label's own palette first, so that nothing from the orange state of an
        // earlier refresh carries over into the secondary ink.
        microphoneNote_->setPalette(QPalette());
        setupSetSecondary(microphoneNote_);
    }

    showPointer_->setChecked(options_.cursor.showsCursor);
    showClicks_->setChecked(options_.cursor.showsClicks);

    fileName_->setFullText(QString::fromStdString(fs::path(outputURL_).filename().string()));
    folderLine_->setFullText(outputFolderDisplay());
    refreshing_ = false;
    refreshFrameRate();
    refreshFooter();
}

// At 30 fps the placeholder is replaced to give "30 fps  ·  follows the project". The project's
// signal also comes for changes unrelated to the rate, so the label is touched only if its text
// differs. Once the project is gone, the last text stays.
void ScreenRecordingSetupView::refreshFrameRate() {
    if (!project_) return;
    QString line = uiText("%lld fps  ·  follows the project");
    line.replace(QLatin1String("%lld"), QString::number(project_->state().frameRate.fps()));
    if (line != frameRate_->text()) {
        PerfCounters::countBody("ScreenRecordingSetupView");
        frameRate_->setText(line);
    }
}

// Joins two independent messages, the coordinator's and the view's own about the chosen path, one
// per line. With neither, the label is hidden. Either change can alter the height of the sheet, so
// it is fitted each time.
void ScreenRecordingSetupView::refreshFooter() {
    QStringList lines;
    if (coordinator_ && coordinator_->errorMessage()) lines << QString::fromStdString(*coordinator_->errorMessage());
    if (outputProblem_) lines << QString::fromStdString(*outputProblem_);
    footerError_->setText(lines.join(QLatin1Char('\n')));
    footerError_->setVisible(!lines.isEmpty());
    fitHeight();
}

// Gathers the present devices, the saved choice and the system's default, and lets
// chooseMicrophone() decide from them. The result replaces the microphone fields, so a choice not
// yet saved by Start is lost when the view is shown again; the source, pointer and file settings
// are kept.
void ScreenRecordingSetupView::loadMicrophones() {
    microphoneDevices_ = services_.microphones ? services_.microphones() : ScreenRecordingOptions::microphoneDevices();
    std::optional<std::string> savedID;
    bool savedEnabled = false;
    withSettings([&](QSettings& settings) {
        const QVariant id = settings.value(QString::fromLatin1(microphoneDeviceIDKey));
        // savedID stays empty when the key was never written, which keeps "nothing saved" apart
        // from a saved empty ID.
        if (id.isValid()) savedID = id.toString().toStdString();
        savedEnabled = settings.value(QString::fromLatin1(microphoneEnabledKey), false).toBool();
    });
    const std::optional<std::string> systemDefault = services_.defaultMicrophoneID
                                                         ? services_.defaultMicrophoneID()
                                                         : platform::capture::PulseAudioCapture::defaultMicrophone();
    const MicrophoneChoice choice = chooseMicrophone(microphoneDevices_, savedID, systemDefault, savedEnabled);
    selectedMicrophoneID_ = choice.selectedID;
    microphoneEnabled_ = choice.enabled;
    refresh();
}

// With a microphone switched on and selected, recording begins from the access answer, not from
// this call. Otherwise, also when the microphone is on but no device exists, it goes straight on
// without one.
void ScreenRecordingSetupView::startRecording() {
    if (microphoneEnabled_ && !selectedMicrophoneID_.empty()) {
        // The answer may come after the sheet was closed and deleted; the guarded pointer then
        // turns the callback into a no-op.
        QPointer<ScreenRecordingSetupView> guard(this);
        auto answered = [guard](bool granted) {
            if (guard) guard->finishStart(granted);
        };
        if (services_.requestMicrophoneAccess)
            services_.requestMicrophoneAccess(std::move(answered));
        else
            accessCheck_->request(selectedMicrophoneID_, std::move(answered));
        return;
    }
    finishStart(std::nullopt);
}

// Three cases: granted records the selected device, refused records without it and reports why,
// and no value means no microphone was requested, so there is nothing to report. In each of them
// the screen recording goes ahead.
void ScreenRecordingSetupView::finishStart(std::optional<bool> access) {
    if (access) {
        if (*access) {
            options_.microphone = MicrophoneConfiguration::device(selectedMicrophoneID_);
        } else {
            options_.microphone = MicrophoneConfiguration::disabled();
            if (coordinator_)
                coordinator_->report(localized("Orvik doesn’t have microphone permission, so narration wasn’t "
                                               "recorded. The screen recording itself is fine."));
        }
    } else {
        options_.microphone = MicrophoneConfiguration::disabled();
    }
    options_.outputURL = outputURL_;
    // What is saved is the user's wish, not the outcome: after a refusal the microphone is still
    // stored as enabled. With the microphone off, the device ID saved earlier is left in place, so
    // it can be offered again later.
    withSettings([&](QSettings& settings) {
        settings.setValue(QString::fromLatin1(microphoneEnabledKey), microphoneEnabled_);
        if (microphoneEnabled_ && !selectedMicrophoneID_.empty())
            settings.setValue(QString::fromLatin1(microphoneDeviceIDKey), QString::fromStdString(selectedMicrophoneID_));
        // Writes the values out now instead of waiting for Qt to do it later.
        settings.sync();
    });
    if (coordinator_ && project_) coordinator_->start(options_, *project_);
}

// Returns none when the dialog is cancelled. The default suffix applies to a name without one, so
// "clip" comes back as "clip.mov", while "clip.mp4" is returned as typed and is dealt with in
// chooseOutputLocation().
std::optional<std::string> ScreenRecordingSetupView::showSaveDialog(const std::string& folder, const std::string& name) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    listSpecialFilesByName(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(uiText("Choose where to save this screen recording."));
    dialog.setNameFilters({uiText("QuickTime Movie") + QStringLiteral(" (*.mov)")});
    dialog.setDefaultSuffix(QStringLiteral("mov"));
    dialog.setDirectory(QString::fromStdString(folder));
    dialog.selectFile(QString::fromStdString(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void ScreenRecordingSetupView::chooseOutputLocation() {
    const fs::path current(outputURL_);
    const std::string folder = current.parent_path().string();
    const std::string name = current.filename().string();
    const std::optional<std::string> chosen =
        services_.saveDialog ? services_.saveDialog(folder, name) : showSaveDialog(folder, name);
    // A cancelled dialog leaves both the earlier path and any message about it untouched.
    // Returning on an empty string also makes the front() call below valid.
    if (!chosen || chosen->empty()) return;
    std::string path = *chosen;
    // Accepts an absolute path that names a file: "clip.mov" fails for lack of a leading slash,
    // and "/home/ana/" because its file name is empty. A rejected path leaves outputURL_ as it
    // was, so refreshing the footer is enough.
    if (path.size() > kSetupLongestPath || path.front() != '/' || path.find('\0') != std::string::npos ||
        fs::path(path).filename().empty()) {
        outputProblem_ = message(ScreenRecordingError::outputNotWritable());
        refreshFooter();
        return;
    }
    // "/v/clip.mp4" becomes "/v/clip.mp4.mov", while "/v/clip.MOV" stays as it is. The normalizing
    // that follows works on the text alone: "/v/a/../clip.mov" becomes "/v/clip.mov" without
    // looking at the disk or following links.
    if (!setupEndsWithMov(path)) path += ".mov";
    const fs::path chosenPath = fs::path(path).lexically_normal();
    // Whether the folder takes the file is the recorder's output check at Start, in its words.
    outputProblem_.reset();
    outputURL_ = chosenPath.string();
    refresh();
}

// Worked out from outputURL_ on each call, so it can't fall behind the chosen file. For
// "/home/ana/Videos/clip.mov" the folder passed on is "/home/ana/Videos", together with the home
// folder.
QString ScreenRecordingSetupView::outputFolderDisplay() const {
    return QString::fromStdString(
        recordingFolderDisplay(fs::path(outputURL_).parent_path().string(), platform::Places::home().string()));
}

}  // namespace tavlen
