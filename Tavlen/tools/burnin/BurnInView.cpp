/*
 * Puts the Burn In tool together and keeps its parts in step. The queue holds the jobs, the style
 * and the settings; its changes come back as signals and lead to refresh, which redraws rows,
 * panes and labels from it. The first job with subtitle lines is the preview item, and its cues,
 * the chosen line and the style make up the request for an exact frame. Files from pickers, drops
 * and the hand-off end in the intake. The setters for line and preview mode return early on an
 * equal value, which stops their signals from going round in circles.
 */
#include "Tavlen/tools/burnin/BurnInView.h"
#include "Tavlen/tools/burnin/BurnInSourceStyling.h"
#include "Tavlen/tools/burnin/BurnInPreviewArea.h"
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"

#include "Tavlen/editor/widgets/EncodeSettingsSections.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/MarginGuideFlash.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/EncodeQueueSettings.h"
#include "Tavlen/tools/burnin/BurnInFileListHeader.h"
#include "Tavlen/tools/burnin/BurnInIntake.h"
#include "Tavlen/tools/burnin/BurnInRow.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/burnin/SubtitleEditPanel.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <charconv>
#include <cmath>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

constexpr const char* kPreviewModeKey = "burnInPreviewMode";
// Counted from the last edit, since each edit restarts the timer: typing a word then costs one
// frame, not one for each letter.
constexpr int kCueEditRefreshMilliseconds = 600;

// to_chars ignores the locale, so the decimal sign is a point in each language. In fixed notation
// a huge value can need more than 64 characters; to_chars then reports an error and "0" is
// returned.
std::string fixedDigits(double v, int digits) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

bool jobHasLines(const EncodeItem& item) { return BurnInIntake::hasSubtitleLines(item); }

// The placeholder of the preview area until the tool is given its own.
QWidget* previewPlaceholder(QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName("burnInPreviewPlaceholder");
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, QColor(24, 24, 26));
    box->setPalette(p);
    return box;
}

}  // namespace

// A service left out falls back to a shared instance or to a default set below. The widgets are
// made before the connections that use them, and retranslate comes last because its refresh
// touches widgets from the whole view.
BurnInView::BurnInView(Services services, QWidget* parent)
    : EncodeToolView({services.queue ? *services.queue : EncodeQueue::burnIn(),
                      services.toolchain ? *services.toolchain : MediaToolchain::shared(),
                      services.store ? *services.store : applicationSettings(), EncodeQueueStorageKeys::burnIn()},
                     parent),
      handoff_(services.handoff ? services.handoff : &BurnInHandoff::shared()),
      standalone_(services.standalone ? services.standalone : &StandaloneSubtitleStore::shared()),
      fontCatalog_(services.fontCatalog ? services.fontCatalog : &FontCatalogStore::shared()),
      services_(std::move(services)) {
    setObjectName("burnInTool");
    setMinimumSize(930, 580);
    if (!services_.pickFiles)
        services_.pickFiles = [](const std::vector<std::string>& extensions, bool multiple) {
            return chooseFiles(extensions, multiple);
        };
    if (!services_.confirmDiscard)
        services_.confirmDiscard = [this](const std::string& name) {
            const QString text = QString::fromStdString(
                localizedFormat("Drop the unsaved changes to %@ and read the file again?", name));
            // Cancel is the default button, so pressing Enter keeps the edits; only Discard
            // answers yes.
            return QMessageBox::question(this, uiText("Open Subtitle File…"), text,
                                         QMessageBox::Discard | QMessageBox::Cancel,
                                         QMessageBox::Cancel) == QMessageBox::Discard;
        };
    // Comes after the default above is filled in, as the store would otherwise be given an empty
    // function.
    standalone_->setDiscardQuestion(services_.confirmDiscard);
    // Read before the panel and the panes are made, since both are given the mode as they are set
    // up.
    previewMode_ = burnInPreviewModeFromRaw(store_->value(kPreviewModeKey).toString().toStdString());
    clock_ = new PlayerClock(0.05, this);
    guides_ = new MarginGuideFlash(this);
    cueEditRefreshTask_ = new QTimer(this);
    cueEditRefreshTask_->setSingleShot(true);
    cueEditRefreshTask_->setInterval(kCueEditRefreshMilliseconds);
    connect(cueEditRefreshTask_, &QTimer::timeout, this, &BurnInView::requestExactFrame);
    intake_ = new BurnInIntake(*queue_, *standalone_,
                               {[this] { setCueIndex(0); }, [this] { requestExactFrame(); }}, this);

    addSplit("burnInSplit");

    // Main column: preview and lines, the file list, then the output folder and the actions.
    main_ = new QWidget(split_);
    main_->setObjectName("burnInMainColumn");
    main_->setMinimumWidth(580);
    auto* mainColumn = new QVBoxLayout(main_);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    top_ = new QSplitter(Qt::Horizontal, main_);
    top_->setObjectName("burnInPreviewSplit");
    top_->setChildrenCollapsible(false);
    // Holds index 0 of the splitter, the place where setPreviewArea swaps in the real pane.
    previewSlot_ = previewPlaceholder(top_);
    previewSlot_->setMinimumWidth(320);
    top_->addWidget(previewSlot_);
    SubtitleEditPanel::Inputs inputs;
    inputs.queue = queue_;
    inputs.standalone = standalone_;
    inputs.clock = clock_;
    // The panel gets at the line through these two functions, so cueIndex_ in the view stays the
    // one value, and a move from the panel is announced like any other.
    inputs.cueIndex = [this] { return cueIndex_; };
    inputs.setCueIndex = [this](int i) { setCueIndex(i); };
    inputs.onOpenSubtitle = [this] { chooseSubtitleToAdd(); };
    panel_ = new SubtitleEditPanel(std::move(inputs), top_);
    panel_->setMinimumWidth(252);
    panel_->setMaximumWidth(460);
    panel_->setPreviewMode(previewMode_);
    top_->addWidget(panel_);
    // Width gained by the window goes to the preview, while the panel keeps its own.
    top_->setStretchFactor(0, 1);
    top_->setStretchFactor(1, 0);
    // Room for the lines' text beside the times; the preview keeps the rest.
    top_->setSizes({600, 400});
    mainColumn->addWidget(top_, 1);
    lower_ = new QWidget(main_);
    auto* lowerColumn = new QVBoxLayout(lower_);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    lowerColumn->addWidget(horizontalDivider(lower_));
    header_ = new BurnInFileListHeader(true, [this] { chooseFilesToAdd(); }, lower_);
    lowerColumn->addWidget(header_);
    auto* scroll = new QScrollArea(lower_);
    scroll->setObjectName("burnInFileList");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(64);
    scroll->setMaximumHeight(150);
    list_ = scroll;
    auto* rowsHost = new QWidget(scroll);
    rowsColumn_ = new QVBoxLayout(rowsHost);
    rowsColumn_->setContentsMargins(6, 0, 6, 0);
    rowsColumn_->setSpacing(2);
    rowsColumn_->addStretch(1);
    scroll->setWidget(rowsHost);
    lowerColumn->addWidget(scroll);
    lowerColumn->addWidget(horizontalDivider(lower_));
    auto* actions = new QVBoxLayout;
    actions->setContentsMargins(12, 12, 12, 12);
    actions->setSpacing(10);
    addActions(lower_, actions, {"startBurnIn", "runningSummary"});
    stylingNote_ = new QLabel(lower_);
    stylingNote_->setObjectName("sourceStylingNote");
    stylingNote_->setWordWrap(true);
    stylingNote_->setForegroundRole(QPalette::PlaceholderText);
    {
        QFont nf = stylingNote_->font();
        nf.setPixelSize(11);
        stylingNote_->setFont(nf);
    }
    stylingNote_->setVisible(false);
    actions->addWidget(stylingNote_);
    lowerColumn->addLayout(actions);
    mainColumn->addWidget(lower_);
    split_->addWidget(main_);

    // Side column: the style, and the encode settings with the soft track and the command.
    tabs_ = new QTabWidget(split_);
    tabs_->setObjectName("burnInSideTabs");
    tabs_->setMinimumWidth(340);
    tabs_->setMaximumWidth(470);
    tabs_->setContentsMargins(0, 6, 0, 0);
    // The style form keeps each row at its full height and scrolls when the column is shorter,
    // as a form does, instead of squeezing its rows onto each other.
    auto* styleScroll = new QScrollArea(tabs_);
    styleScroll->setObjectName("burnInStyleScroll");
    styleScroll->setWidgetResizable(true);
    styleScroll->setFrameShape(QFrame::NoFrame);
    styleScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a factory an empty widget fills the tab, so the tab indexes stay the same.
    styleEditor_ = services_.makeStyleEditor ? services_.makeStyleEditor(styleScroll, *queue_, *guides_)
                                             : new QWidget(styleScroll);
    styleEditor_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    styleScroll->setWidget(styleEditor_);
    // The tabs are added without titles. retranslate sets them by index, so the style has to stay
    // at 0 and the export at 1.
    tabs_->addTab(styleScroll, QString());
    auto* exportTab = new QWidget(tabs_);
    QVBoxLayout* extras = addSettings(exportTab);
    softTrack_ = new QCheckBox(exportTab);
    softTrack_->setObjectName("softSubtitleTrack");
    extras->addWidget(softTrack_);
    softTrackNote_ = new QLabel(exportTab);
    softTrackNote_->setWordWrap(true);
    softTrackNote_->setForegroundRole(QPalette::PlaceholderText);
    {
        QFont f = softTrackNote_->font();
        f.setPixelSize(11);
        softTrackNote_->setFont(f);
    }
    extras->addWidget(softTrackNote_);
    addCommandPreview(exportTab, extras);
    tabs_->addTab(exportTab, QString());
    split_->addWidget(tabs_);
    shareSplit(820, 390);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works while the focus is in the view or one of its children. When the preview is not
    // expanded, setPreviewExpanded returns at once and nothing changes.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { setPreviewExpanded(false); });

    connectActions([this] { startAll(); });
    // The box only tells the queue; the queue's signal below stores the value and refreshes.
    // refresh then compares the box with the queue, and toggled is emitted only on a real change,
    // so the round ends.
    connect(softTrack_, &QCheckBox::toggled, this, [this](bool on) { queue_->setAttachSoftSubtitleTrack(on); });
    connectSettings([this] { refresh(); });
    connect(queue_, &EncodeQueue::burnInStyleChanged, this, &BurnInView::styleChanged);
    connect(queue_, &EncodeQueue::attachSoftSubtitleTrackChanged, this, [this] {
        // An instrumented run leaves the stored choice alone, as saveStyle does for the style.
        if (!PerfCounters::isInstrumentedRun())
            store_->setValue(QString::fromStdString(*EncodeQueueStorageKeys::burnIn().softTrackKey),
                             queue_->attachSoftSubtitleTrack());
        refresh();
    });
    connectRefresh([this] { refresh(); });
    // Every announcement is taken, shown or not and subtitles alone too: a later launch hands
    // its files over while the tool already shows. Taken on the next turn, so that one hand-off
    // of videos and subtitles (videos are announced first) arrives as one set of files.
    for (auto announced : {&BurnInHandoff::pendingVideosChanged, &BurnInHandoff::pendingSubtitlesChanged})
        connect(handoff_, announced, this, [this] { QTimer::singleShot(0, this, &BurnInView::consumeHandoff); });
    // The fonts may arrive after the view was shown; resolveFont lets the first list that is not
    // empty decide.
    connect(fontCatalog_, &FontCatalogStore::fontsChanged, this, [this] { resolveFont(fontCatalog_->fonts()); });
    connect(this, &BurnInView::cueIndexChanged, this, &BurnInView::refreshExactFrameIfActive);
    // A caller that supplies even one of these three hooks looks after the frames itself: no
    // renderer is attached, and the placeholder stays until setPreviewArea is called.
    if (!services_.scheduleExactFrame && !services_.cancelExactFrame && !services_.exactFrameHasContent)
        attachPreviewArea(services_.renderer ? *services_.renderer : BurnInPreviewRenderer::shared());
    settingsView()->sections()->setSettings(queue_->settings());
    softTrack_->setChecked(queue_->attachSoftSubtitleTrack());
    retranslate();
}

BurnInView::~BurnInView() {
    // A line being typed lands while the view can still show it; the queue and the rest then
    // no longer reach a view that is going.
    panel_->commitTyping();
    // Qt would drop these connections only in QObject's own destructor, after the members of this
    // class are gone. A signal in between would reach a view that is half destroyed.
    for (QObject* source : std::initializer_list<QObject*>{&queue(), handoff_, fontCatalog_})
        if (source) disconnect(source, nullptr, this, nullptr);
    // The store outlives the view: its question must not call into a view that is gone.
    standalone_->setDiscardQuestion({});
}

// MARK: - Derived values

const EncodeItem* BurnInView::previewItem() const {
    // Queue order decides and no status is tested here. The pointer leads into the queue's own
    // list, so it has to be used before that list changes; null means that no job has lines yet.
    for (const EncodeItem& i : queue_->items())
        if (jobHasLines(i)) return &i;
    return nullptr;
}

std::vector<const EncodeItem*> BurnInView::readyItems() const {
    // Counts waiting jobs only, so the button's title and canStart leave out those that run or
    // have ended.
    std::vector<const EncodeItem*> ready;
    for (const EncodeItem& i : queue_->items())
        if (i.status == EncodeItem::Status::waiting && jobHasLines(i)) ready.push_back(&i);
    return ready;
}

// An ffmpeg built without libass cannot draw the subtitles, so having a runtime is not enough.
bool BurnInView::canStart() const {
    const auto& runtime = toolchain_->runtime();
    return runtime && runtime->hasLibass && !queue_->isRunning() && !readyItems().empty();
}

std::string BurnInView::startTitle() const {
    const std::size_t ready = readyItems().size();
    // None and one share the title without a number; three ready jobs give "Burn In 3 Videos".
    if (ready < 2) return localized("Burn In Subtitles");
    std::string title = localized("Burn In %lld Videos");
    if (const std::size_t at = title.find("%lld"); at != std::string::npos) title.replace(at, 4, std::to_string(ready));
    return title;
}

// Builds the command for display: bare file names and fixed names for the work files, so it is not
// meant to be run as it is. Before the video is probed it assumes audio that can be copied and a
// picture of 1920 by 1080, so that there is a command to show right away.
std::optional<FFmpegCommand> BurnInView::previewCommand() const {
    const EncodeItem* item = previewItem();
    if (!item) return std::nullopt;
    FFmpegCommand c;
    c.inputPath = item->inputURL.filename().string();
    c.outputPath = item->outputURL.filename().string();
    c.settings = queue_->settings();
    c.mode = FFmpegCommand::Encode{};
    c.burnIn = FFmpegCommand::BurnIn{"subtitle.ass", "fonts"};
    if (queue_->attachSoftSubtitleTrack()) c.softSubtitlePath = "soft.srt";
    c.hasAudio = item->info ? item->info->hasAudio : true;
    c.audioCanCopy = item->info ? item->info->audioCanCopyToMP4 : true;
    c.useHardwareDecode = true;
    // The display size can be fractional and is rounded to the nearest pixel: 1919.6 gives 1920.
    c.sourceWidth = item->info ? static_cast<int>(std::lround(item->info->displaySize.width)) : 1920;
    c.sourceHeight = item->info ? static_cast<int>(std::lround(item->info->displaySize.height)) : 1080;
    // A rate of 0 is not passed on, so sourceFrameRate keeps its default.
    if (item->info && item->info->frameRate > 0) c.sourceFrameRate = item->info->frameRate;
    if (isHardware(c.settings.encoder)) c.hardwareEncoder = queue_->hardwareEncoder();
    return c;
}

// progress is a fraction: 0.42 gives "42%", and a speed of 3.14 is shown as 3.1. Speed and
// remaining time join the line only once they are known.
std::string BurnInView::runningSummary(const EncodeItem& item) {
    std::string line = fixedDigits(item.progress * 100, 0) + "%";
    if (item.speed) line += " \xC2\xB7 " + fixedDigits(*item.speed, 1) + "\xC3\x97";
    if (item.etaSeconds) line += " \xC2\xB7 " + formatTimeRemaining(*item.etaSeconds);
    return line;
}

// Takes the middle of the cue, where its text is on screen: 10 to 12 gives 11. A cue without
// length gives its start plus 0.1. With a duration of 10.5 the 11 is pulled back to 10.45, so the
// frame asked for lies before the end of the video. A duration of 0 sets no such limit.
double BurnInView::exactFrameTime(const std::vector<SubtitleCue>& cues, int cueIndex, double duration) {
    if (cues.empty()) return 0;
    // The index may stem from a longer list, so it is brought into range: 7 with three cues gives
    // 2. The empty list has to be handled before this, as the upper bound would be -1, below the
    // lower one.
    const int i = std::clamp(cueIndex, 0, static_cast<int>(cues.size()) - 1);
    const SubtitleCue& cue = cues[static_cast<std::size_t>(i)];
    double t = cue.end > cue.start ? (cue.start + cue.end) / 2 : cue.start + 0.1;
    if (duration > 0) t = std::min(t, std::max(duration - 0.05, 0.0));
    return t;
}

// MARK: - Operations

void BurnInView::appear() {
    toolchain_->resolveIfNeeded();
    fontCatalog_->loadIfNeeded();
    // Asked before resolveFont, which reads this flag and may itself set a style that styleChanged
    // then stores.
    didRestoreStyle_ = hasStoredBurnInStyle(*store_);
    resolveFont(fontCatalog_->fonts());
    consumeHandoff();
    // When no hook can tell whether a frame is there, it counts as missing and one is requested.
    const bool showsNothing = services_.exactFrameHasContent ? !services_.exactFrameHasContent() : true;
    if (previewMode_ == BurnInPreviewMode::exactFrame && showsNothing) requestExactFrame();
}

void BurnInView::resolveFont(const std::vector<SubtitleFont>& fonts) {
    // The choice is made once. An empty list does not use it up, so a later fontsChanged can still
    // decide.
    if (didResolveFont_ || fonts.empty()) return;
    didResolveFont_ = true;
    const bool installed = std::any_of(fonts.begin(), fonts.end(),
                                       [&](const SubtitleFont& f) { return f.familyName == queue_->burnInStyle().fontName; });
    // The present font stays only if it is installed and a stored style was restored. If either is
    // not so, the catalogue's preferred font takes its place and the rest of the style is kept.
    if (installed && didRestoreStyle_) return;
    if (auto font = FontCatalogStore::preferredDefault(fonts)) {
        BurnInStyle style = queue_->burnInStyle();
        style.fontName = font->familyName;
        queue_->setBurnInStyle(style);
    }
}

void BurnInView::consumeHandoff() {
    // Videos and subtitles of one hand-off each queue a call. The first call takes both lists, and
    // the second finds them empty and returns.
    auto [videos, subtitles] = handoff_->takeAll();
    if (videos.empty() && subtitles.empty()) return;
    std::vector<fs::path> files = std::move(videos);
    files.insert(files.end(), subtitles.begin(), subtitles.end());
    addFiles(files);
}

void BurnInView::addFiles(const std::vector<fs::path>& files) { intake_->addFiles(files); }

void BurnInView::chooseFilesToAdd() {
    std::vector<std::string> types = MediaFileTypes::movieExtensions();
    for (const std::string& t : subtitleFileTypes()) types.push_back(t);
    const std::vector<fs::path> chosen = services_.pickFiles(types, true);
    if (!chosen.empty()) addFiles(chosen);
}

void BurnInView::chooseSubtitleToAdd() {
    // No job is named here, so the intake decides where the file goes, as with a dropped one;
    // chooseSubtitle below names its job.
    const std::vector<fs::path> chosen = services_.pickFiles(subtitleFileTypes(), false);
    if (!chosen.empty()) addFiles({chosen.front()});
}

void BurnInView::chooseSubtitle(const EncodeItem& item) {
    // The item is a reference into the queue's list, which may change while the picker is open.
    // The id is copied first and is all that is used afterwards.
    const platform::Uuid id = item.id;
    const std::vector<fs::path> chosen = services_.pickFiles(subtitleFileTypes(), false);
    if (!chosen.empty()) intake_->chooseSubtitle(chosen.front(), id);
}

// Makes the request from the queue, the line and the fonts as they are now. The preview mode is
// not checked here; callers that depend on it go through refreshExactFrameIfActive.
void BurnInView::requestExactFrame() {
    const EncodeItem* item = previewItem();
    // The request needs the probed info for size and duration. Without it, or without an item, the
    // frame of the former item is cancelled so that it does not stand for the new state.
    if (!item || !item->info) {
        if (services_.cancelExactFrame) services_.cancelExactFrame();
        return;
    }
    // burnIn and document are read unchecked, which relies on previewItem returning only jobs that
    // have lines.
    const std::vector<SubtitleCue>& cues = item->burnIn->document->cues;
    BurnInFrameRequest request;
    request.video = item->inputURL;
    request.info = *item->info;
    request.cues = cues;
    request.style = queue_->burnInStyle();
    // A font the catalogue does not know leaves fontFileURL empty, and only its name goes along in
    // the style.
    if (auto font = fontCatalog_->font(request.style.fontName)) request.fontFileURL = font->fileURL;
    request.timeSeconds = exactFrameTime(cues, cueIndex_, item->info->duration);
    if (services_.scheduleExactFrame) services_.scheduleExactFrame(request);
}

void BurnInView::refreshExactFrameIfActive() {
    if (previewMode_ == BurnInPreviewMode::exactFrame) requestExactFrame();
}

void BurnInView::scheduleCueEditRefresh() {
    if (previewMode_ != BurnInPreviewMode::exactFrame) return;
    // Starting a running timer begins its wait again. The renderer adds its own 250 ms, so with it
    // attached ffmpeg is asked about 850 ms after the last edit.
    cueEditRefreshTask_->start();
}

void BurnInView::startAll() {
    // Checked again at the click, because the button shows the state of the last refresh and the
    // queue may have moved on since.
    if (queue_->isRunning() || queue_->pendingCount() < 1) return;
    if (!toolchain_->runtime()) return;
    queue_->run();
}

void BurnInView::saveStyle() {
    // An instrumented run must not overwrite the style kept from ordinary use.
    if (PerfCounters::isInstrumentedRun()) return;
    storeBurnInStyle(*store_, *EncodeQueueStorageKeys::burnIn().styleKey, queue_->burnInStyle());
}

// Carries a new style to where it is needed: the queue's font file, the settings, the panes and,
// in exact mode, a new frame.
void BurnInView::styleChanged() {
    // The encode burns the style's own font file when the catalogue has it.
    const auto font = fontCatalog_->font(queue_->burnInStyle().fontName);
    // Passing nothing clears the file of the former font, which would otherwise stay beside the
    // new font's name.
    queue_->setBurnInFontURL(font ? std::optional<fs::path>(font->fileURL) : std::nullopt);
    saveStyle();
    forEachPreviewArea([this](BurnInPreviewArea& area) { area.setStyle(queue_->burnInStyle()); });
    refreshExactFrameIfActive();
}

void BurnInView::setCueIndex(int index) {
    if (cueIndex_ == index) return;
    // Stored before the renderer is told, because the renderer's cueIndexChanged leads back into
    // this method. The inner call then finds the value equal and returns, and the change is
    // announced once.
    cueIndex_ = index;
    if (services_.renderer) services_.renderer->setCueIndex(index);
    // Among the receivers is refreshExactFrameIfActive, so moving to another line renders its
    // frame when the exact mode is on.
    emit cueIndexChanged(index);
}

// The pane shows the tool's preview item, style and mode; the renderer draws its exact frames
// and keeps the line the pane's stepper and the tool share.
void BurnInView::attachPreviewArea(BurnInPreviewRenderer& renderer) {
    // Set first, as makePreviewArea reads through this pointer. The lambdas below hold the
    // renderer by reference, so it has to live as long as they can be called.
    services_.renderer = &renderer;
    services_.scheduleExactFrame = [&renderer](const BurnInFrameRequest& r) {
        // Filled by position, so the order here has to match the fields of Request.
        renderer.schedule({r.video, r.info, r.cues, r.style, r.fontFileURL, r.timeSeconds});
    };
    services_.cancelExactFrame = [&renderer] { renderer.cancel(); };
    services_.exactFrameHasContent = [&renderer] { return renderer.hasContent(); };
    // Brings the renderer to this view's line before the connection is made. A shared renderer may
    // still hold another line, and its signal would only come straight back.
    renderer.setCueIndex(cueIndex_);
    connect(&renderer, &BurnInPreviewRenderer::cueIndexChanged, this, [this](int index) { setCueIndex(index); });

    auto* area = makePreviewArea(false);
    setPreviewArea(area);
    previewArea_ = area;
}

// A pane with the tool's item, style and mode. Made without a parent: a widget made inside the
// splitter would be added to its end.
BurnInPreviewArea* BurnInView::makePreviewArea(bool isExpanded) {
    // Reads through services_.renderer, which has to be set: attachPreviewArea sets it just
    // before, and setPreviewExpanded tests it.
    auto* area = new BurnInPreviewArea(*services_.renderer, *guides_, *clock_, isExpanded);
    area->setStyle(queue_->burnInStyle());
    area->setMode(previewMode_);
    const EncodeItem* item = previewItem();
    area->setItem(item ? std::optional<EncodeItem>(*item) : std::nullopt);
    // The flag is captured when the pane is made, so the normal pane asks to expand and the
    // expanded one to close.
    area->onToggleExpand = [this, isExpanded] { setPreviewExpanded(!isExpanded); };
    connect(area, &BurnInPreviewArea::modeChanged, this, [this](BurnInPreviewMode mode) { setPreviewMode(mode); });
    return area;
}

void BurnInView::forEachPreviewArea(const std::function<void(BurnInPreviewArea&)>& body) {
    // Both pointers can be null: the second pane exists only while the preview is expanded, and
    // the normal one is set by attachPreviewArea.
    for (BurnInPreviewArea* area : {previewArea_, expandedArea_})
        if (area) body(*area);
}

void BurnInView::setPreviewMode(BurnInPreviewMode mode) {
    // A pane reports its mode to this method and is also given its mode from here; the early
    // return ends that exchange.
    if (previewMode_ == mode) return;
    previewMode_ = mode;
    store_->setValue(kPreviewModeKey, QString::fromUtf8(rawValue(mode).data()));
    panel_->setPreviewMode(mode);
    forEachPreviewArea([mode](BurnInPreviewArea& area) { area.setMode(mode); });
    emit previewModeChanged(mode);
    if (mode == BurnInPreviewMode::exactFrame) requestExactFrame();
}

void BurnInView::setPreviewExpanded(bool expanded) {
    if (isPreviewExpanded_ == expanded) return;
    isPreviewExpanded_ = expanded;
    // The preview takes the whole tool; everything else waits beside it.
    panel_->setVisible(!expanded);
    lower_->setVisible(!expanded);
    tabs_->setVisible(!expanded);
    // A second pane over the whole tool, its own expanded controls on it; the normal pane stays
    // where it is under it, so the player goes on playing.
    if (expanded && services_.renderer && !expandedArea_) {
        expandedArea_ = makePreviewArea(true);
        // Makes the pane a child of the view itself, outside its layouts, so that it can cover
        // everything. A widget given a new parent is hidden until show is called, and raise puts
        // it above its siblings.
        expandedArea_->setParent(this);
        expandedArea_->setAutoFillBackground(true);
        expandedArea_->setGeometry(rect());
        expandedArea_->show();
        expandedArea_->raise();
    } else if (!expanded && expandedArea_) {
        // Later: this may run inside the expanded pane's own button.
        expandedArea_->hide();
        expandedArea_->deleteLater();
        // Cleared now although the deletion comes later, so that resizeEvent and
        // forEachPreviewArea no longer reach this pane and expanding again makes a new one.
        expandedArea_ = nullptr;
    }
}

void BurnInView::resizeEvent(QResizeEvent* event) {
    EncodeToolView::resizeEvent(event);
    // No layout manages the expanded pane, so its size has to follow the view by hand.
    if (expandedArea_) expandedArea_->setGeometry(rect());
}

void BurnInView::setPreviewArea(QWidget* area) {
    // Without the second test, passing the pane already in place would end in its own deletion
    // below.
    if (!area || area == previewSlot_) return;
    area->setMinimumWidth(320);
    // The new pane takes over the old one's place in the splitter. The old widget loses its parent
    // in the exchange, so nothing else would delete it.
    top_->replaceWidget(0, area);
    previewSlot_->deleteLater();
    previewSlot_ = area;
}

std::vector<BurnInRow*> BurnInView::rows() const {
    std::vector<BurnInRow*> rows;
    // The stretch that closes the column has no widget; casting its null pointer gives null, so it
    // is passed over.
    for (int i = 0; i < rowsColumn_->count(); ++i)
        if (auto* r = qobject_cast<BurnInRow*>(rowsColumn_->itemAt(i)->widget())) rows.push_back(r);
    return rows;
}

// MARK: - Drawing

void BurnInView::syncRows() {
    // Rows are matched to items by position and id. With rows A, B, C and items A, C, row A is
    // updated, then B and C are dropped and C is built anew. With items A, B, C, D the first three
    // are updated and only D is built.
    std::vector<BurnInRow*> built = rows();
    const auto& items = queue_->items();
    const EncodeItem* preview = previewItem();
    std::size_t k = 0;
    for (; k < items.size(); ++k) {
        const EncodeItem& item = items[k];
        const bool isPreview = preview && preview->id == item.id;
        if (k < built.size() && built[k]->item().id == item.id) {
            built[k]->setItem(item, isPreview);
            continue;
        }
        // The list changed shape from here on: the rest is built again.
        for (std::size_t j = k; j < built.size(); ++j) {
            rowsColumn_->removeWidget(built[j]);
            // Deleted later, because this may run inside a click on the row's own button, such as
            // remove.
            built[j]->deleteLater();
        }
        // Forgets the rows just dropped, so the loop at the end of the method does not take them
        // out a second time.
        built.resize(k);
        for (std::size_t j = k; j < items.size(); ++j) {
            // The row's callback keeps the id and looks the item up at the click; a reference to
            // the item could be stale by then.
            const platform::Uuid id = items[j].id;
            auto* row = new BurnInRow(*queue_, items[j], preview && preview->id == id, [this, id] {
                if (const EncodeItem* it = queue_->item(id)) chooseSubtitle(*it);
            });
            // Inserted before the last entry, the stretch, which keeps the rows together at the
            // top.
            rowsColumn_->insertWidget(rowsColumn_->count() - 1, row);
            built.push_back(row);
        }
        break;
    }
    // Reached with rows to spare only when all items matched and the list merely got shorter: rows
    // A, B, C with items A, B drop C here.
    for (std::size_t j = items.size(); j < built.size(); ++j) {
        rowsColumn_->removeWidget(built[j]);
        built[j]->deleteLater();
    }
}

// Compares the preview item's lines with the copy kept from the last refresh. refresh also runs
// for changes that leave the lines alone, and those must not restart the wait for a new frame.
void BurnInView::watchPreviewCues() {
    const EncodeItem* item = previewItem();
    const std::vector<SubtitleCue>* cues = item ? &item->burnIn->document->cues : nullptr;
    // Compared where they are: a film's lines are copied only when they changed.
    if (cues ? watchedCues_ && *watchedCues_ == *cues : !watchedCues_) return;
    const bool first = !watchedCues_.has_value() && !cues;
    watchedCues_ = cues ? std::optional(*cues) : std::nullopt;
    if (!first) scheduleCueEditRefresh();
}

void BurnInView::refresh() {
    PerfCounters::countBody("BurnInView");
    const EncodeItem* preview = previewItem();
    const std::optional<platform::Uuid> previewID = preview ? std::optional<platform::Uuid>(preview->id) : std::nullopt;
    // Only another job moves the panel and raises previewItemChanged; edits inside the same job
    // leave the id equal and pass by.
    if (panel_->itemID() != previewID) {
        panel_->setItemID(previewID);
        emit previewItemChanged();
    }
    watchPreviewCues();
    forEachPreviewArea([preview](BurnInPreviewArea& area) {
        // Items compare by id; the pane needs a new copy when what it shows has changed.
        const std::optional<EncodeItem>& shown = area.item();
        // The first test holds when just one of the two is there. The others look at the id, the
        // video, the probed info and the burn-in data, so a change in progress alone does not hand
        // the pane a new copy.
        const bool changed = !shown != !preview ||
                             (preview && shown &&
                              (shown->id != preview->id || shown->inputURL != preview->inputURL ||
                               shown->info != preview->info || shown->burnIn != preview->burnIn));
        if (changed) area.setItem(preview ? std::optional<EncodeItem>(*preview) : std::nullopt);
    });
    // Has to come before the list's height is set below, which is taken from the size the rows ask
    // for.
    syncRows();
    header_->setEmpty(queue_->items().empty());
    list_->setVisible(!queue_->items().empty());
    // As high as its rows, between 64 and 150 points; the preview takes the rest.
    if (auto* area = qobject_cast<QScrollArea*>(list_); area && area->widget())
        list_->setFixedHeight(std::clamp(area->widget()->sizeHint().height() + 2, 64, 150));
    refreshActions(startTitle(), canStart());
    // The summary line has room for one job, so the first running one in queue order is shown.
    const EncodeItem* runningItem = nullptr;
    for (const EncodeItem& i : queue_->items())
        if (i.status == EncodeItem::Status::running) {
            runningItem = &i;
            break;
        }
    summaryLabel()->setVisible(runningItem != nullptr);
    if (runningItem) summaryLabel()->setText(QString::fromStdString(runningSummary(*runningItem)));
    // A styled ASS file looks different burned than in a player: the line says what goes.
    const std::string styling =
        preview && preview->burnIn && preview->burnIn->document ? BurnInSourceStyling::of(*preview->burnIn->document).note()
                                                                : std::string();
    stylingNote_->setVisible(!styling.empty());
    stylingNote_->setText(QString::fromStdString(styling));
    // The queue's value leads; this brings the box in line when it was changed elsewhere.
    if (softTrack_->isChecked() != queue_->attachSoftSubtitleTrack()) softTrack_->setChecked(queue_->attachSoftSubtitleTrack());
    // Without a preview item there is no command, and its view is hidden rather than left with an
    // old one.
    const std::optional<FFmpegCommand> command = previewCommand();
    commandPreview()->setVisible(command.has_value());
    if (command) commandPreview()->setCommand(*command);
}

// Sets the texts that do not depend on the jobs; the refresh at the end renews those that do, such
// as the start button's title.
void BurnInView::retranslate() {
    retranslateActions();
    tabs_->setTabText(0, uiText("Style"));
    tabs_->setTabText(1, uiText("Export"));
    softTrack_->setText(uiText("Also attach a switchable subtitle track"));
    softTrackNote_->setText(uiText("Adds the subtitles as an mp4 text track on top of the burned-in copy, so players "
                                   "that support it can toggle a selectable version too."));
    refresh();
}

void BurnInView::showEvent(QShowEvent* event) {
    // Runs at each show, not just the first. appear goes before refresh because it may take over
    // files and set a font, and refresh then draws the outcome.
    QWidget::showEvent(event);
    appear();
    refresh();
}

// Dropped files take the same way as picked ones, through addFiles to the intake.
void BurnInView::filesDropped(std::vector<fs::path> files) { addFiles(files); }

}  // namespace tavlen
