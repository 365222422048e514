/*
 * Supplies the shared controls of an encode tool and ties them to the queue, the toolchain and the
 * settings store. The order of calls matters: the add functions create the widgets, and the
 * connect, refresh and retranslate functions use those pointers without checking them. Settings
 * travel in a circle: an edit in the form goes to the queue, and the queue's change signal writes
 * them back into the form, stores them and runs the tool's own refresh.
 */
#include "Tavlen/tools/queueviews/EncodeToolView.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/EncodeSettingsSections.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"
#include "Tavlen/tools/queueviews/OutputLocationPicker.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

// Only the keys are taken over. The queue, toolchain and store are kept as pointers to the
// caller's objects, which must outlive the view.
EncodeToolView::EncodeToolView(Parts parts, QWidget* parent)
    : FileDropToolView(parent),
      queue_(&parts.queue),
      toolchain_(&parts.toolchain),
      store_(&parts.store),
      keys_(std::move(parts.keys)) {}

QSettings& EncodeToolView::applicationSettings() {
    // Made on the first call and never deleted, so all callers share one object and a reference to
    // it stays valid for the rest of the run.
    static QSettings* settings = new QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    return *settings;
}

QFrame* EncodeToolView::horizontalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QSplitter* EncodeToolView::addSplit(const char* objectName) {
    // The layout is installed on the view itself, and a widget takes only one, so this is to be
    // called once.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName(objectName);
    split_->setChildrenCollapsible(false);
    outer->addWidget(split_);
    return split_;
}

void EncodeToolView::shareSplit(int queueWidth, int settingsWidth) {
    // The indexes mean the splitter's first and second child, so both columns must be in it before
    // this call. With factors 1 and 0, a view that grows by 100 pixels gives them to the queue's
    // column.
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setSizes({queueWidth, settingsWidth});
}

QPushButton* EncodeToolView::addActions(QWidget* parent, QVBoxLayout* controls, const ActionNames& names) {
    picker_ = new OutputLocationPicker(*queue_, parent);
    controls->addWidget(picker_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Without a name no button is made, and the null pointer is also what the caller gets back.
    QPushButton* first = names.firstButton ? helpButton(parent, names.firstButton, names.firstButtonHelp) : nullptr;
    // Stop All and Start sit side by side in the row, but refreshActions() shows just one of them
    // at a time.
    stopAll_ = helpButton(parent, "stopAll", "Cancel everything still running");
    start_ = helpButton(parent, names.start, "Start encoding everything in the queue", HelpShortcut::commandReturn());
    start_->setIcon(SymbolIcon::icon("play.fill"));
    clearFinished_ = helpButton(parent, "clearFinished", "Remove finished items from the list");
    summary_ = new QLabel(parent);
    summary_->setObjectName(names.summary);
    summary_->setForegroundRole(QPalette::PlaceholderText);
    QFont sf = summary_->font();
    sf.setPixelSize(12);
    summary_->setFont(sf);
    if (first) buttons->addWidget(first);
    buttons->addWidget(stopAll_);
    buttons->addWidget(start_);
    buttons->addWidget(clearFinished_);
    buttons->addStretch(1);
    buttons->addWidget(summary_);
    controls->addLayout(buttons);
    // The mark and the message share one widget, so hiding it hides both and leaves no gap.
    unavailableRow_ = new QWidget(parent);
    auto* row = new QHBoxLayout(unavailableRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* mark = new QLabel(unavailableRow_);
    // The warning mark is orange whatever the theme's ink.
    QPixmap tinted = SymbolIcon::icon("exclamationmark.triangle.fill").pixmap(14, 14);
    // A null pixmap cannot be painted on. The braces also end the painter before the pixmap is
    // handed to the label.
    if (!tinted.isNull()) {
        QPainter p(&tinted);
        // SourceIn keeps the fill only where the icon already has opacity, so the shape turns
        // orange and its surroundings stay clear; a plain fill would give an orange square.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), QColor(0xf0, 0x8a, 0x00));
    }
    mark->setPixmap(tinted);
    row->addWidget(mark, 0, Qt::AlignTop);
    unavailable_ = new QLabel(unavailableRow_);
    unavailable_->setObjectName("ffmpegUnavailable");
    unavailable_->setWordWrap(true);
    QFont cf = unavailable_->font();
    cf.setPixelSize(11);
    unavailable_->setFont(cf);
    unavailable_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(unavailable_, 1);
    controls->addWidget(unavailableRow_);
    return first;
}

QVBoxLayout* EncodeToolView::addSettings(QWidget* host) {
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    settings_ = new EncodeSettingsView(host);
    // The settings take the spare height, while the divider and the box below keep their own.
    column->addWidget(settings_, 1);
    column->addWidget(horizontalDivider(host));
    auto* box = new QVBoxLayout;
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(10);
    column->addLayout(box);
    return box;
}

void EncodeToolView::addCommandPreview(QWidget* parent, QVBoxLayout* box) {
    // The preview starts folded.
    command_ = new CommandPreview("ffmpeg", false, parent);
    box->addWidget(command_);
}

void EncodeToolView::connectActions(std::function<void()> start) {
    connect(stopAll_, &QPushButton::clicked, this, [this] { queue_->cancelAll(); });
    // The callback is called without a check, so the tool must pass one that is not empty.
    connect(start_, &QPushButton::clicked, this, [start = std::move(start)] { start(); });
    connect(clearFinished_, &QPushButton::clicked, this, [this] { queue_->clearCompleted(); });
}

void EncodeToolView::connectSettings(std::function<void()> refresh) {
    connect(settings_->sections(), &EncodeSettingsSections::edited, this,
            [this](const VideoEncodeSettings& s) { queue_->setSettings(s); });
    // Listening to the queue, not to the form, means that settings changed from elsewhere are also
    // shown and stored.
    connect(queue_, &EncodeQueue::settingsChanged, this, [this, refresh = std::move(refresh)] {
        settings_->sections()->setSettings(queue_->settings());
        saveSettings();
        refresh();
    });
}

void EncodeToolView::connectRefresh(std::function<void()> refresh) {
    // The loop needs signals of one type. itemUpdated carries a row number and the toolchain's
    // signals belong to another class, so those are connected one by one.
    for (auto signal : {&EncodeQueue::itemsChanged, &EncodeQueue::isRunningChanged, &EncodeQueue::stopMessageChanged,
                        &EncodeQueue::outputDirectoryChanged})
        connect(queue_, signal, this, [refresh] { refresh(); });
    connect(queue_, &EncodeQueue::itemUpdated, this, [refresh] { refresh(); });
    connect(toolchain_, &MediaToolchain::runtimeChanged, this, [refresh] { refresh(); });
    connect(toolchain_, &MediaToolchain::isResolvingChanged, this, [refresh] { refresh(); });
}

void EncodeToolView::saveSettings() {
    // Benchmark and smoke runs leave the user's stored settings alone.
    if (PerfCounters::isInstrumentedRun()) return;
    storeEncodeSettings(*store_, keys_.settingsKey, queue_->settings());
}

void EncodeToolView::refreshActions(const std::string& startTitle, bool canStart) {
    const bool running = queue_->isRunning();
    stopAll_->setVisible(running);
    start_->setVisible(!running);
    start_->setText(QString::fromStdString(startTitle));
    start_->setEnabled(canStart);
    // One ended item is enough to enable the button; with an empty queue any_of is false and it
    // stays disabled.
    clearFinished_->setEnabled(std::any_of(queue_->items().begin(), queue_->items().end(),
                                           [](const EncodeItem& i) { return EncodeItem::isEnded(i.status); }));
    std::optional<std::string> why = toolchain_->unavailableMessage();
    // The toolchain's reason comes first. The queue's own message shows only while nothing runs,
    // so one left from an earlier run does not appear beside a running job.
    if (!why && !running) why = queue_->stopMessage();
    unavailableRow_->setVisible(why.has_value());
    unavailable_->setText(why ? QString::fromStdString(*why) : QString());
}

// Start's title is not set here, as it arrives through refreshActions(); a tool has to call that
// as well when the language changes. The summary and the tool's own first button are also left to
// the tool.
void EncodeToolView::retranslateActions() {
    stopAll_->setText(uiText("Stop All"));
    clearFinished_->setText(uiText("Clear Finished"));
}

}  // namespace tavlen
