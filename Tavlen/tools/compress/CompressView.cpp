/*
 * Builds the compress tool's two panes and keeps them in step with the encode queue. Drops and
 * picked files pass through a movie test into the queue, while handed-off videos go in directly.
 * Queue settings, item states and the toolchain's runtime are read back by refresh, which
 * recomputes the start button, the summary and the command preview each time instead of caching
 * them. Construction makes the widgets first, then connects the signals, and ends with a first
 * refresh.
 */
#include "Tavlen/tools/compress/CompressView.h"

#include "Tavlen/editor/widgets/EncodeSettingsSections.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"
#include "Tavlen/tools/queueviews/EncodeQueueListView.h"

#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

constexpr const char* kEmptyPrompt = "Drop videos here to compress them.\nEach one keeps its own progress and size saving.";

// Rounds to the nearest whole pixel, halves away from zero: 1079.5 gives 1080, where a plain cast
// would give 1079.
int roundedSide(double v) { return static_cast<int>(std::lround(v)); }

// The looked-up format with each "%@" filled in turn.
std::string fillFormat(std::string format, const std::vector<std::string>& values) {
    // The search resumes after the text just put in, so a "%@" inside a value is not filled by the
    // next one. Values beyond the last placeholder are dropped, and placeholders beyond the last
    // value stay as they are.
    std::size_t from = 0;
    for (const std::string& v : values) {
        const std::size_t at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, v);
        from = at + v.size();
    }
    return format;
}

}  // namespace

// The base class gets the queue, toolchain and settings store, each falling back to its shared
// default when the pointer is null. The services are borrowed by pointer or reference, so those
// passed in must outlive the view.
CompressView::CompressView(Services services, QWidget* parent)
    : EncodeToolView({services.queue ? *services.queue : EncodeQueue::compress(),
                      services.toolchain ? *services.toolchain : MediaToolchain::shared(),
                      services.store ? *services.store : applicationSettings(), EncodeQueueStorageKeys::compress()},
                     parent),
      handoff_(services.handoff ? services.handoff : &CompressHandoff::shared()),
      pickFiles_(std::move(services.pickFiles)) {
    setObjectName("compressTool");
    setMinimumSize(760, 500);
    if (!pickFiles_) pickFiles_ = [] { return chooseFiles(MediaFileTypes::movieExtensions(), true); };

    addSplit("compressSplit");

    // Left: the queue, then the output folder, the buttons and why ffmpeg cannot run.
    auto* left = new QWidget(split_);
    left->setObjectName("compressQueuePane");
    left->setMinimumWidth(420);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    list_ = new EncodeQueueListView(*queue_, kEmptyPrompt, [this] { pickVideos(); }, left);
    leftColumn->addWidget(list_, 1);
    leftColumn->addWidget(horizontalDivider(left));
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(12, 12, 12, 12);
    controls->setSpacing(10);
    addFiles_ = addActions(left, controls, {"startCompress", "compressSummary", "addFiles", "Pick videos to compress"});
    startButton()->setDefault(false);
    leftColumn->addLayout(controls);
    split_->addWidget(left);

    // Right: the settings form, then the equivalent command.
    auto* right = new QWidget(split_);
    right->setObjectName("compressSettingsPane");
    right->setMinimumWidth(340);
    right->setMaximumWidth(460);
    // The inner call runs first, so the settings form exists before the preview is added with what
    // that call returns.
    addCommandPreview(right, addSettings(right));
    split_->addWidget(right);
    shareSplit(560, 380);

    connect(addFiles_, &QPushButton::clicked, this, &CompressView::pickVideos);
    connectActions([this] { startEncoding(); });
    connectSettings([this] { refresh(); });
    connectRefresh([this] { refresh(); });
    // While the view is hidden the videos stay in the hand-off, and showEvent takes them later.
    connect(handoff_, &CompressHandoff::pendingVideosChanged, this, [this] {
        if (isVisible()) takeHandoff();
    });
    settingsView()->sections()->setSettings(queue_->settings());
    // Must come last: it runs refresh, which uses the buttons, the summary label, the form and the
    // preview made above.
    retranslate();
}

void CompressView::addVideos(const std::vector<fs::path>& files) {
    std::vector<fs::path> movies;
    for (const fs::path& f : files)
        if (MediaFileTypes::isMovie(f)) movies.push_back(f);
    if (!movies.empty()) queue_->enqueue(movies);
}

// Unlike addVideos, this queues the paths as they come, without the movie test.
void CompressView::takeHandoff() {
    std::vector<fs::path> videos = handoff_->takeAll();
    if (!videos.empty()) queue_->enqueue(videos);
}

void CompressView::pickVideos() {
    std::vector<fs::path> chosen = pickFiles_ ? pickFiles_() : std::vector<fs::path>{};
    addVideos(chosen);
}

void CompressView::startEncoding() {
    // Callers other than the start button can get here too, so the conditions are tested again.
    // With a run under way, nothing pending or no runtime, the call does nothing.
    if (queue_->isRunning() || queue_->pendingCount() < 1 || !toolchain_->runtime()) return;
    queue_->run();
}

std::string CompressView::startButtonTitle() const {
    const int pending = queue_->pendingCount();
    // None or one pending gives the plain title; three give "Compress 3 Videos". The count
    // replaces the placeholder as text, so a translation without "%lld" is shown unchanged.
    if (pending < 2) return localized("Compress");
    std::string title = localized("Compress %lld Videos");
    if (const std::size_t at = title.find("%lld"); at != std::string::npos) title.replace(at, 4, std::to_string(pending));
    return title;
}

std::optional<std::string> CompressView::summaryLine() const {
    int done = 0;
    std::int64_t input = 0, output = 0;
    for (const EncodeItem& item : queue_->items()) {
        if (item.status != EncodeItem::Status::finished) continue;
        ++done;
        if (item.info) input += item.info->fileBytes;
        if (item.outputBytes) output += *item.outputBytes;
    }
    // Besides hiding an empty summary, this keeps the division below from having a zero divisor.
    // With 400 MB read and 100 MB written, the value passed on is 1 - 100/400 = 0.75.
    if (done == 0 || input <= 0) return std::nullopt;
    const ByteCountFormatter& bytes = sharedByteCountFormatter();
    std::string line = localized("%d done · %@ → %@ · %@");
    if (const std::size_t at = line.find("%d"); at != std::string::npos) line.replace(at, 2, std::to_string(done));
    return fillFormat(line, {bytes.string(input), output < 1 ? std::string("\xE2\x80\x94") : bytes.string(output),
                             formatSizeChange(1.0 - static_cast<double>(output) / static_cast<double>(input))});
}

FFmpegCommand CompressView::previewCommand() const {
    FFmpegCommand c;
    c.inputPath = "input.mp4";
    c.outputPath = "input_compressed.mp4";
    c.settings = queue_->settings();
    c.mode = FFmpegCommand::Encode{};
    c.hasAudio = true;
    c.audioCanCopy = true;
    c.useHardwareDecode = true;
    c.sourceWidth = 1920;
    c.sourceHeight = 1080;
    // The device is filled in only when the chosen encoder is a hardware one; otherwise the field
    // keeps its default.
    if (isHardware(c.settings.encoder)) c.hardwareEncoder = queue_->hardwareEncoder();
    // The first item's own names and facts once it is probed; the stand-in job until then.
    if (!queue_->items().empty() && queue_->items().front().info) {
        const EncodeItem& first = queue_->items().front();
        c.inputPath = first.inputURL.filename().string();
        c.outputPath = first.outputURL.filename().string();
        c.hasAudio = first.info->hasAudio;
        c.audioCanCopy = first.info->audioCanCopyToMP4;
        c.sourceWidth = roundedSide(first.info->displaySize.width);
        c.sourceHeight = roundedSide(first.info->displaySize.height);
        c.sourceFrameRate = first.info->frameRate;
    }
    return c;
}

void CompressView::refreshPreview() {
    const std::optional<HardwareVideoEncoder> device = queue_->hardwareEncoder();
    commandPreview()->setCommand(previewCommand());
    // A copy is switched to the hardware encoder so that the form can name the device whichever
    // encoder is chosen. The queue's own settings stay untouched.
    VideoEncodeSettings hardware = queue_->settings();
    hardware.encoder = VideoEncoder::hardware;
    settingsView()->sections()->setHardwareEncoder(EncodeQueue::videoEncoderName(hardware, device));
}

void CompressView::refresh() {
    PerfCounters::countBody("CompressView");
    // The button needs both a queue that can start and a resolved runtime.
    refreshActions(startButtonTitle(), queue_->canStart() && toolchain_->runtime().has_value());
    const std::optional<std::string> summary = summaryLine();
    summaryLabel()->setVisible(summary.has_value());
    summaryLabel()->setText(summary ? QString::fromStdString(*summary) : QString());
    refreshPreview();
}

void CompressView::retranslate() {
    addFiles_->setText(uiText("Add Files…"));
    retranslateActions();
    // The start title and the summary are looked up in the current language inside refresh, so a
    // language change has to run it too.
    refresh();
}

void CompressView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The toolchain and the hand-off come before refresh, so that the button, summary and preview
    // are drawn from the state they leave behind.
    toolchain_->resolveIfNeeded();
    takeHandoff();
    refresh();
}

void CompressView::filesDropped(std::vector<fs::path> files) { addVideos(files); }

}  // namespace tavlen
