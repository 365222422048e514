#include "Tavlen/tools/compress/CompressView.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/EncodeQueueSettings.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"
#include "Tavlen/tools/queueviews/EncodeQueueListView.h"
#include "Tavlen/editor/widgets/EncodeSettingsSections.h"
#include "Tavlen/tools/queueviews/OutputLocationPicker.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

constexpr const char* kEmptyPrompt = "Drop videos here to compress them.\nEach one keeps its own progress and size saving.";

QSettings& applicationSettings() {
    static QSettings* settings = new QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    return *settings;
}

QFrame* divider(QWidget* parent, QFrame::Shape shape) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QPushButton* toolButton(QWidget* parent, const char* objectName, std::string help,
                        std::optional<HelpShortcut> shortcut = std::nullopt) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    instantHelp(b, std::move(help), std::move(shortcut));
    return b;
}

int roundedSide(double v) { return static_cast<int>(std::lround(v)); }

// The looked-up format with each "%@" filled in turn.
std::string fillFormat(std::string format, const std::vector<std::string>& values) {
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

CompressView::CompressView(Services services, QWidget* parent)
    : FileDropToolView(parent),
      queue_(services.queue ? services.queue : &EncodeQueue::compress()),
      toolchain_(services.toolchain ? services.toolchain : &MediaToolchain::shared()),
      handoff_(services.handoff ? services.handoff : &CompressHandoff::shared()),
      store_(services.store ? services.store : &applicationSettings()),
      pickFiles_(std::move(services.pickFiles)) {
    setObjectName("compressTool");
    setMinimumSize(760, 500);
    if (!pickFiles_) pickFiles_ = [] { return chooseFiles(MediaFileTypes::movieExtensions(), true); };

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName("compressSplit");
    split_->setChildrenCollapsible(false);
    outer->addWidget(split_);

    // Left: the queue, then the output folder, the buttons and why ffmpeg cannot run.
    auto* left = new QWidget(split_);
    left->setObjectName("compressQueuePane");
    left->setMinimumWidth(420);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    list_ = new EncodeQueueListView(*queue_, kEmptyPrompt, [this] { pickVideos(); }, left);
    leftColumn->addWidget(list_, 1);
    leftColumn->addWidget(divider(left, QFrame::HLine));
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(12, 12, 12, 12);
    controls->setSpacing(10);
    picker_ = new OutputLocationPicker(*queue_, left);
    controls->addWidget(picker_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    addFiles_ = toolButton(left, "addFiles", "Pick videos to compress");
    stopAll_ = toolButton(left, "stopAll", "Cancel everything still running");
    start_ = toolButton(left, "startCompress", "Start encoding everything in the queue", HelpShortcut::commandReturn());
    start_->setIcon(SymbolIcon::icon("play.fill"));
    start_->setDefault(false);
    clearFinished_ = toolButton(left, "clearFinished", "Remove finished items from the list");
    summary_ = new QLabel(left);
    summary_->setObjectName("compressSummary");
    QFont sf = summary_->font();
    sf.setPixelSize(12);
    summary_->setFont(sf);
    summary_->setForegroundRole(QPalette::PlaceholderText);
    buttons->addWidget(addFiles_);
    buttons->addWidget(stopAll_);
    buttons->addWidget(start_);
    buttons->addWidget(clearFinished_);
    buttons->addStretch(1);
    buttons->addWidget(summary_);
    controls->addLayout(buttons);
    unavailableRow_ = new QWidget(left);
    {
        auto* row = new QHBoxLayout(unavailableRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* mark = new QLabel(unavailableRow_);
        mark->setPixmap(SymbolIcon::icon("exclamationmark.triangle.fill").pixmap(14, 14));
        // The warning mark is orange whatever the theme's ink.
        QPixmap tinted = mark->pixmap(Qt::ReturnByValue);
        if (!tinted.isNull()) {
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(tinted.rect(), QColor(0xf0, 0x8a, 0x00));
            p.end();
            mark->setPixmap(tinted);
        }
        row->addWidget(mark, 0, Qt::AlignTop);
        unavailable_ = new QLabel(unavailableRow_);
        unavailable_->setObjectName("ffmpegUnavailable");
        unavailable_->setWordWrap(true);
        QFont cf = unavailable_->font();
        cf.setPixelSize(11);
        unavailable_->setFont(cf);
        unavailable_->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(unavailable_, 1);
    }
    controls->addWidget(unavailableRow_);
    leftColumn->addLayout(controls);
    split_->addWidget(left);

    // Right: the settings form, then the equivalent command.
    auto* right = new QWidget(split_);
    right->setObjectName("compressSettingsPane");
    right->setMinimumWidth(340);
    right->setMaximumWidth(460);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    settings_ = new EncodeSettingsView(right);
    rightColumn->addWidget(settings_, 1);
    rightColumn->addWidget(divider(right, QFrame::HLine));
    auto* previewBox = new QVBoxLayout;
    previewBox->setContentsMargins(12, 12, 12, 12);
    previewBox->setSpacing(8);
    preview_ = new CommandPreview("ffmpeg", false, right);
    previewBox->addWidget(preview_);
    rightColumn->addLayout(previewBox);
    split_->addWidget(right);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setSizes({560, 380});

    connect(addFiles_, &QPushButton::clicked, this, &CompressView::pickVideos);
    connect(stopAll_, &QPushButton::clicked, this, [this] { queue_->cancelAll(); });
    connect(start_, &QPushButton::clicked, this, &CompressView::startEncoding);
    connect(clearFinished_, &QPushButton::clicked, this, [this] { queue_->clearCompleted(); });
    connect(settings_->sections(), &EncodeSettingsSections::edited, this,
            [this](const VideoEncodeSettings& s) { queue_->setSettings(s); });
    connect(queue_, &EncodeQueue::settingsChanged, this, [this] {
        settings_->sections()->setSettings(queue_->settings());
        saveSettings();
        refresh();
    });
    for (auto signal : {&EncodeQueue::itemsChanged, &EncodeQueue::isRunningChanged, &EncodeQueue::stopMessageChanged,
                        &EncodeQueue::outputDirectoryChanged})
        connect(queue_, signal, this, &CompressView::refresh);
    connect(queue_, &EncodeQueue::itemUpdated, this, &CompressView::refresh);
    connect(toolchain_, &MediaToolchain::runtimeChanged, this, &CompressView::refresh);
    connect(toolchain_, &MediaToolchain::isResolvingChanged, this, &CompressView::refresh);
    connect(handoff_, &CompressHandoff::pendingVideosChanged, this, [this] {
        if (isVisible()) takeHandoff();
    });
    settings_->sections()->setSettings(queue_->settings());
    retranslate();
}

void CompressView::addVideos(const std::vector<fs::path>& files) {
    std::vector<fs::path> movies;
    for (const fs::path& f : files)
        if (MediaFileTypes::isMovie(f)) movies.push_back(f);
    if (!movies.empty()) queue_->enqueue(movies);
}

void CompressView::takeHandoff() {
    std::vector<fs::path> videos = handoff_->takeAll();
    if (!videos.empty()) queue_->enqueue(videos);
}

void CompressView::pickVideos() {
    std::vector<fs::path> chosen = pickFiles_ ? pickFiles_() : std::vector<fs::path>{};
    addVideos(chosen);
}

void CompressView::startEncoding() {
    if (queue_->isRunning() || queue_->pendingCount() < 1 || !toolchain_->runtime()) return;
    queue_->run();
}

void CompressView::saveSettings() {
    // Benchmark and smoke runs leave the user's stored settings alone.
    if (PerfCounters::isInstrumentedRun()) return;
    storeEncodeSettings(*store_, EncodeQueueStorageKeys::compress().settingsKey, queue_->settings());
}

std::string CompressView::startButtonTitle() const {
    const int pending = queue_->pendingCount();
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
    if (isHardware(c.settings.encoder)) c.hardwareEncoder = queue_->hardwareEncoder();
    if (!queue_->items().empty()) {
        const EncodeItem& first = queue_->items().front();
        c.inputPath = first.inputURL.filename().string();
        c.outputPath = first.outputURL.filename().string();
        if (first.info) {
            c.hasAudio = first.info->hasAudio;
            c.audioCanCopy = first.info->audioCanCopyToMP4;
            c.sourceWidth = roundedSide(first.info->displaySize.width);
            c.sourceHeight = roundedSide(first.info->displaySize.height);
            c.sourceFrameRate = first.info->frameRate;
        }
    }
    return c;
}

void CompressView::refreshPreview() {
    // The first item's own command, as the queue runs it (its ffmpeg, absolute paths); the
    // named stand-in job while there is none.
    std::optional<CommandLine> line;
    const std::optional<HardwareVideoEncoder> device = queue_->hardwareEncoder();
    std::string encoder = EncodeQueue::videoEncoderName(queue_->settings(), device);
    if (!queue_->items().empty()) {
        const EncodeItem& first = queue_->items().front();
        line = queue_->commandLine(first.id);
        if (auto job = queue_->command(first.id)) encoder = EncodeQueue::videoEncoderName(job->settings, job->hardwareEncoder);
    }
    if (line) preview_->setCommandLine(*line);
    else preview_->setCommand(previewCommand());
    preview_->setEncoderNote(QString::fromStdString(localizedFormat("Video encoder: %@", encoder)));
    VideoEncodeSettings hardware = queue_->settings();
    hardware.encoder = VideoEncoder::hardware;
    settings_->sections()->setHardwareEncoder(EncodeQueue::videoEncoderName(hardware, device));
}

void CompressView::refresh() {
    PerfCounters::countBody("CompressView");
    const bool running = queue_->isRunning();
    stopAll_->setVisible(running);
    start_->setVisible(!running);
    start_->setText(QString::fromStdString(startButtonTitle()));
    start_->setEnabled(queue_->canStart() && toolchain_->runtime().has_value());
    const bool anyEnded = std::any_of(queue_->items().begin(), queue_->items().end(),
                                      [](const EncodeItem& i) { return EncodeItem::isEnded(i.status); });
    clearFinished_->setEnabled(anyEnded);
    const std::optional<std::string> summary = summaryLine();
    summary_->setVisible(summary.has_value());
    summary_->setText(summary ? QString::fromStdString(*summary) : QString());
    std::optional<std::string> why = toolchain_->unavailableMessage();
    if (!why && !running) why = queue_->stopMessage();
    unavailableRow_->setVisible(why.has_value());
    unavailable_->setText(why ? QString::fromStdString(*why) : QString());
    refreshPreview();
}

void CompressView::retranslate() {
    addFiles_->setText(uiText("Add Files…"));
    stopAll_->setText(uiText("Stop All"));
    clearFinished_->setText(uiText("Clear Finished"));
    refresh();
}

void CompressView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    toolchain_->resolveIfNeeded();
    takeHandoff();
    refresh();
}

void CompressView::filesDropped(std::vector<fs::path> files) { addVideos(files); }

}  // namespace tavlen
