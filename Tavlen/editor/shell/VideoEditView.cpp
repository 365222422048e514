#include "Tavlen/editor/shell/VideoEditView.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/shell/EditorKeyHandling.h"
#include "Tavlen/editor/preview/OptimizedMediaMenu.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/shell/MissingMediaBar.h"
#include "Tavlen/editor/shell/SmokeUIRequests.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/toolbar/RecordingControls.h"
#include "model/timeline/EditorPreference.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavlen {

namespace {
QFrame* divider(QWidget* parent, QFrame::Shape shape = QFrame::HLine) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QWidget* place(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

void fill(QWidget* placeWidget, QWidget* content) {
    QLayout* layout = placeWidget->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Out of sight at once; it goes when the event loop comes round.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (content) layout->addWidget(content);
}

// The name of a column that is not there yet, drawn faint in the theme's text colour: a
// disabled label takes the desktop's disabled colour, which the forest palette leaves black.
class PlaceLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor faint = palette().color(QPalette::Active, QPalette::WindowText);
        faint.setAlphaF(0.35f);
        p.setPen(faint);
        p.drawText(contentsRect(), static_cast<int>(alignment()), text());
    }
};

QLabel* waiting(QWidget* parent, const char* text) {
    auto* label = new PlaceLabel(QString::fromStdString(localized(text)), parent);
    label->setObjectName("placeName");
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}
}  // namespace

VideoEditView::VideoEditView(VideoEditProject& project, EditorHost host, PlayerClock* clock, EditorServices services,
                             QWidget* parent)
    : QWidget(parent), project_(project), host_(host), clock_(clock), services_(std::move(services)) {
    setObjectName("videoEditView");
    setAcceptDrops(true);
    setMinimumSize(900, 580);
    // The preview column and its canvases follow the project's clock; the keys and toolbar must too.
    if (!clock_) clock_ = &project_.clock();
    if (services_.settings)
        if (std::optional<bool> stored = services_.settings->boolValue(kLibraryVisibleKey)) showsLibrary_ = *stored;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    panes_ = new QSplitter(Qt::Vertical, this);
    panes_->setObjectName("editorPanes");
    panes_->setChildrenCollapsible(false);
    outer->addWidget(panes_);

    columns_ = new QSplitter(Qt::Horizontal, panes_);
    columns_->setObjectName("editorColumns");
    columns_->setChildrenCollapsible(false);
    columns_->setMinimumHeight(300);
    libraryPlace_ = place(columns_, "libraryPlace");
    libraryPlace_->setMinimumWidth(196);
    libraryPlace_->setMaximumWidth(340);
    libraryPlace_->layout()->addWidget(new LibraryColumn(project_, *clock_, services_.settings, libraryPlace_));

    centre_ = place(columns_, "previewColumnPlace");
    centre_->setMinimumWidth(430);
    // The column shows the bar while media are missing, then the start screen or the stage.
    previewColumn_ = new PreviewColumnView(project_, centre_);
    // The missing-media bar is made with the first missing file: most projects never show it.
    const auto barWhenMissing = [this] {
        if (!missingBar_ && !project_.missingMedia().empty()) missingMediaBar();
    };
    connect(&project_, &VideoEditProject::missingMediaChanged, this, barWhenMissing);
    barWhenMissing();
    startScreen_ = new VideoEditStartScreen(project_, previewColumn_);
    previewColumn_->setStartScreen(startScreen_);
    // Subtitles lie over every other canvas; the view keeps the id of the line edited on them.
    previewColumn_->previewView().addLayer(std::make_unique<PreviewSubtitleLayer>(
        project_, *clock_, project_.burnInStyleSource(),
        PreviewSubtitleLayer::EditingCueBinding{[this] { return previewEditingCueID_; },
                                                [this](std::optional<platform::Uuid> id) { setPreviewEditingCueID(id); }}));
    centre_->layout()->addWidget(previewColumn_);

    rightPlace_ = place(columns_, "rightColumnPlace");
    rightPlace_->setMinimumWidth(VideoEditInspectorView::minimumWidth);
    rightPlace_->setMaximumWidth(VideoEditInspectorView::maximumWidth);
    right_ = new QStackedWidget(rightPlace_);
    inspectorPlace_ = place(right_, "inspectorPlace");
    inspectorPlace_->layout()->addWidget(new VideoEditInspectorView(
        project_, *clock_, &clock_->whilePaused(), [this] { setShowsExportSheet(true); }, inspectorPlace_));
    subtitlePlace_ = place(right_, "subtitlePanelPlace");
    subtitlePlace_->layout()->addWidget(waiting(subtitlePlace_, "Subtitles"));
    right_->addWidget(inspectorPlace_);
    right_->addWidget(subtitlePlace_);
    rightPlace_->layout()->addWidget(right_);
    columns_->addWidget(libraryPlace_);
    columns_->addWidget(centre_);
    columns_->addWidget(rightPlace_);
    // Width beyond the side columns' ideal goes to the preview.
    columns_->setStretchFactor(0, 0);
    columns_->setStretchFactor(1, 1);
    columns_->setStretchFactor(2, 0);
    columns_->setSizes({220, 560, 290});

    auto* timelineArea = place(panes_, "timelineArea");
    timelineArea->setMinimumHeight(210);
    timelineToolbar_ = new TimelineToolbar(project_, *clock_, timelineArea);
    timelineArea->layout()->addWidget(timelineToolbar_);
    timelineArea->layout()->addWidget(divider(timelineArea));
    timelinePlace_ = place(timelineArea, "timelinePlace");
    timelinePlace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The timeline of the project and the clock the editor shows.
    timelinePlace_->layout()->addWidget(new VideoEditTimelineView(project_, *clock_, timelinePlace_));
    timelineArea->layout()->addWidget(timelinePlace_);
    panes_->addWidget(columns_);
    panes_->addWidget(timelineArea);
    panes_->setStretchFactor(0, 1);
    panes_->setStretchFactor(1, 1);
    panes_->setSizes({400, 260});

    VideoEditWorkbenchToolbar::Switches switches;
    switches.showsLibrary = [this] { return showsLibrary_; };
    switches.setShowsLibrary = [this](bool on) { setShowsLibraryColumn(on); };
    switches.showExport = [this] { setShowsExportSheet(true); };
    workbench_ = new VideoEditWorkbenchToolbar(project_, std::move(switches), services_.workbench, this);
    // The frame rate sits after the aspect menu; the recorder that locks the record button locks it too.
    previewColumn_->transportBar().setFrameRateMenu(
        new ProjectFrameRateMenu(project_, workbench_->recorder(), &previewColumn_->transportBar()));
    // What the preview picture is made from, optimized media or the original files.
    previewColumn_->transportBar().setMediaMenu(
        new OptimizedMediaMenu(project_.optimizedMedia(), &previewColumn_->transportBar()));
    // A scripted run opens and closes the sheets through the same switches.
    smokeRequests_ = new SmokeUIRequestsModifier([this](bool on) { setShowsExportSheet(on); },
                                                 [this](bool on) { setShowsSubtitlePanel(on); }, this);

    connect(clock_, &PlayerClock::timeChanged, this, [this](double t) { project_.setPlayheadTime(t); });
    connect(&project_, &VideoEditProject::showsSubtitleListChanged, this, &VideoEditView::refreshRightColumn);
    // The subtitle layer opens and closes its line editor as it redraws.
    connect(this, &VideoEditView::previewEditingCueIDChanged, this, [this] { previewColumn_->previewView().update(); });
    libraryPlace_->setVisible(showsLibrary_);
    refreshRightColumn();
}

VideoEditView::~VideoEditView() { removeKeyMonitor(); }

bool VideoEditView::showsStartScreen(const VideoEditProject& project) {
    return PreviewColumnView::showsStartScreen(project);
}

void VideoEditView::refreshRightColumn() {
    PerfCounters::countBody("VideoEditView");
    const bool list = project_.showsSubtitleList();
    if (list && !subtitlePanel_ && services_.makeSubtitlePanel) {
        // The switch as stored; instrumented runs neither read nor write it.
        SettingsStore* defaults = PerfCounters::isInstrumentedRun() ? nullptr : services_.settings;
        const SubtitlePanelRequest request{project_, *clock_, [this] { setShowsSubtitlePanel(true); },
                                           storedValue(EditorPreference::subtitleListFollowsPlayback, defaults),
                                           defaults};
        subtitlePanel_ = services_.makeSubtitlePanel(request, subtitlePlace_);
        if (subtitlePanel_) fill(subtitlePlace_, subtitlePanel_);
    } else if (!list) {
        removeSubtitlePanel();
    }
    right_->setCurrentWidget(list ? subtitlePlace_ : inspectorPlace_);
}

void VideoEditView::removeSubtitlePanel() {
    if (!subtitlePanel_) return;
    // Its rows write any line being typed as they go.
    QWidget* panel = subtitlePanel_;
    subtitlePanel_ = nullptr;
    subtitlePlace_->layout()->removeWidget(panel);
    // Later: the panel's own close button may be what asked.
    panel->hide();
    panel->deleteLater();
    subtitlePlace_->layout()->addWidget(waiting(subtitlePlace_, "Subtitles"));
}

void VideoEditView::setLibraryColumn(QWidget* column) { fill(libraryPlace_, column); }
void VideoEditView::setInspector(QWidget* inspector) { fill(inspectorPlace_, inspector); }
void VideoEditView::setSubtitlePanel(QWidget* panel) { fill(subtitlePlace_, panel); }
void VideoEditView::setTimelineView(QWidget* timeline) { fill(timelinePlace_, timeline); }

void VideoEditView::setShowsLibraryColumn(bool on) {
    if (on == showsLibrary_) return;
    showsLibrary_ = on;
    PerfCounters::countBody("VideoEditView");
    if (services_.settings) services_.settings->setBool(kLibraryVisibleKey, on);
    libraryPlace_->setVisible(on);
    workbench_->refresh();
    emit showsLibraryColumnChanged();
}

void VideoEditView::setShowsExportSheet(bool on) {
    if (on == showsExport_) return;
    showsExport_ = on;
    PerfCounters::countBody("VideoEditView");
    emit showsExportSheetChanged();
}

void VideoEditView::setShowsSubtitlePanel(bool on) {
    if (on == showsSubtitlePanel_) return;
    showsSubtitlePanel_ = on;
    PerfCounters::countBody("VideoEditView");
    emit showsSubtitlePanelChanged();
}

void VideoEditView::setPreviewEditingCueID(std::optional<platform::Uuid> id) {
    if (id == previewEditingCueID_) return;
    previewEditingCueID_ = id;
    emit previewEditingCueIDChanged();
}

bool VideoEditView::hasSubtitleDraft() const {
    if (project_.subtitleDraft()) return true;
    return services_.hasSubtitleDraft && services_.hasSubtitleDraft();
}

void VideoEditView::deleteCommand() {
    if (hasSubtitleDraft()) return;
    project_.deleteSelection();
}

void VideoEditView::installKeyMonitor() {
    if (monitor_) return;
    EditorKeyHandling::Context context;
    context.project = &project_;
    context.clock = clock_;
    context.editorWindow = [this] { return window(); };
    context.inMainWindow = host_ == EditorHost::mainWindow;
    context.hasSubtitleDraft = [this] { return hasSubtitleDraft(); };
    monitor_ = new EditorKeyMonitor(std::move(context), this);
}

void VideoEditView::removeKeyMonitor() {
    delete monitor_;
    monitor_ = nullptr;
}

void VideoEditView::appear() {
    // Resolving the ffmpeg runtime starts when it has not yet, once this view is on screen.
    MediaToolchain::shared().resolveAfterFirstFrame(this);
    installKeyMonitor();
    if (services_.editorDidAppear) services_.editorDidAppear(project_);
}

void VideoEditView::disappear() {
    removeKeyMonitor();
    project_.saveIfNeeded();
}

void VideoEditView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from being minimised is no new appearance.
    if (!event->spontaneous()) appear();
}

void VideoEditView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Also when the window closes: a project with a file is saved at once (the close question
    // saved it already unless an AI client keeps it open without a window), and an untitled one
    // is never saved here, so a "Discard" stays discarded.
    disappear();
}

void VideoEditView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) PerfCounters::countBody("VideoEditView");
    workbench_->setAvailableWidth(width());
}

void VideoEditView::dragEnterEvent(QDragEnterEvent* event) {
    // The program's one file-URL rule: a URL of another host, or with a query or fragment, is
    // no local file.
    // Read while the dragging program still answers: it may quit as soon as it has sent the drop.
    enteredFiles_ = readFileURLs(*event->mimeData());
    if (!enteredFiles_.empty()) acceptAsCopy(*event);
}

void VideoEditView::dragMoveEvent(QDragMoveEvent* event) {
    if (!enteredFiles_.empty()) acceptAsCopy(*event);
    else event->ignore();
}

void VideoEditView::dragLeaveEvent(QDragLeaveEvent* event) {
    enteredFiles_.clear();
    QWidget::dragLeaveEvent(event);
}

void VideoEditView::dropEvent(QDropEvent* event) {
    acceptAsCopy(*event);
    QPointer<VideoEditView> self(this);
    std::vector<std::filesystem::path> entered = std::move(enteredFiles_);
    enteredFiles_.clear();
    loadDroppedURLs(*event->mimeData(), std::move(entered), [self](std::vector<std::filesystem::path> files) {
        if (self) self->project_.importFiles(files, false);
    });
}

MissingMediaBar* VideoEditView::missingMediaBar() {
    if (!missingBar_) {
        missingBar_ = new MissingMediaBar(project_, previewColumn_);
        previewColumn_->setMissingMediaBar(missingBar_);
    }
    return missingBar_;
}

void VideoEditView::retranslate() {
    PerfCounters::countBody("VideoEditView");
    startScreen_->retranslate();
    previewColumn_->transportBar().retranslate();
    if (auto* rate = previewColumn_->transportBar().findChild<ProjectFrameRateMenu*>()) rate->refresh();
    timelineToolbar_->retranslate();
    workbench_->retranslate();
    if (missingBar_) missingBar_->refresh();
    for (auto* column : libraryPlace_->findChildren<LibraryColumn*>()) column->retranslate();
    // The subtitle list comes back in the new language.
    if (subtitlePanel_) {
        removeSubtitlePanel();
        refreshRightColumn();
    }
}

}  // namespace tavlen
