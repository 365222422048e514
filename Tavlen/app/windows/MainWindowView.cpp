#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/interface/AppLanguageModifier.h"
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/WorkbenchChrome.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/workspace/MarginGuideFlash.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/subtitles/StylePresetStore.h"
#include "Tavlen/subtitles/SubtitleStyleEditor.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/subtitles/translation/TranslationHostView.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "Tavlen/tools/batch/BatchConvertView.h"
#include "Tavlen/tools/burnin/BurnInView.h"
#include "Tavlen/tools/compress/CompressView.h"
#include "core/subtitles/SubtitleFormat.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDragLeaveEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
QPointer<MainWindowView> gMainWindow;
}  // namespace

const char* toolTitle(ToolSection section) { return sectionTitle(section); }

MainWindowView* MainWindowView::find() { return gMainWindow; }

void MainWindowView::open() {
    MainWindowView* w = find();
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    if (w->isHidden() && w->closedAt_) {
        // Told to the window system again even when Qt still holds that place: a window mapped
        // again goes where the X server last had it, not where it was dragged to.
        if (QWindow* handle = w->windowHandle()) handle->setPosition(*w->closedAt_);
        else w->move(*w->closedAt_ - (w->geometry().topLeft() - w->pos()));
    }
    w->show();
    w->raise();
    w->activateWindow();
}

MainWindowView::MainWindowView(QWidget* parent) : QMainWindow(parent) {
    gMainWindow = this;
    setObjectName("main");
    setWindowTitle("Orvik");
    resize(1180, 760);
    setAcceptDrops(true);
    // Translation jobs get their sessions while this window exists, whichever tool it shows.
    new TranslationHostView(TranslationJobCoordinator::shared(), this);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName("toolStack");
    // The editor view of the primary project is hosted here.
    editorPlace_ = new QWidget(stack_);
    editorPlace_->setObjectName("editorPlace");
    new QVBoxLayout(editorPlace_);
    stack_->addWidget(editorPlace_);
    // Empty stand-ins keep each tool's section at its index until its view is made.
    for (int tool = 1; tool <= static_cast<int>(ToolSection::batchConvert); ++tool) stack_->addWidget(new QWidget(stack_));
    setCentralWidget(stack_);

    auto* toolbar = addToolBar("tools");
    toolbar->setObjectName("workbenchToolbar");
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // The editor's own toolbar takes this one's place; the buttons they share keep their size.
    toolbar->setIconSize(QSize(16, 16));
    // Its buttons come with the first tool shown: the editor, where a launch starts, hides it.
    toolbar->setVisible(false);
    toolsBar_ = toolbar;

    followAppLanguage(this);
    followAppTheme(this);
    MainWindowState& state = MainWindowState::shared();
    connect(&state, &MainWindowState::sectionChanged, this, &MainWindowView::showSection);
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &MainWindowView::retranslate);
    // Files handed to one tool bring that tool forward. A tool taking its files empties its
    // hand-off, which leaves the window where it is.
    auto routeCompress = [] {
        if (CompressHandoff::shared().pendingVideos().empty()) return;
        MainWindowState::shared().setSection(ToolSection::compress);
        open();
    };
    auto routeBurnIn = [] {
        const BurnInHandoff& burnIn = BurnInHandoff::shared();
        if (burnIn.pendingVideos().empty() && burnIn.pendingSubtitles().empty()) return;
        MainWindowState::shared().setSection(ToolSection::burnIn);
        open();
    };
    connect(&CompressHandoff::shared(), &CompressHandoff::pendingVideosChanged, this, routeCompress);
    connect(&BurnInHandoff::shared(), &BurnInHandoff::pendingVideosChanged, this, routeBurnIn);
    connect(&BurnInHandoff::shared(), &BurnInHandoff::pendingSubtitlesChanged, this, routeBurnIn);
    retranslate();
}

void MainWindowView::retranslate() {
    if (toolToolbar_) toolToolbar_->retranslate();
    showSection();
}

void MainWindowView::makeToolToolbar() {
    WorkbenchServices services;
    services.openSettings = [this] {
        if (openSettings_) openSettings_();
    };
    services.hasAIProjects = [this] { return hasAIProjects_ && hasAIProjects_(); };
    services.makeAIProjectsList = [this](QWidget* parent) {
        return makeAIProjectsList_ ? makeAIProjectsList_(parent) : nullptr;
    };
    toolToolbar_ = new WorkbenchToolToolbar(toolsBar_, std::move(services));
}

void MainWindowView::setEditorToolbar(QToolBar* toolbar) {
    editorToolbar_ = toolbar;
    addToolBar(toolbar);
    showSection();
}

void MainWindowView::placeTool(ToolSection section, QWidget* view) {
    const int index = static_cast<int>(section);
    QWidget* standIn = stack_->widget(index);
    const bool current = stack_->currentIndex() == index;
    stack_->insertWidget(index, view);
    stack_->removeWidget(standIn);
    delete standIn;
    if (current) stack_->setCurrentIndex(index);
}

CompressView* MainWindowView::compressView() {
    if (!compress_) {
        compress_ = new CompressView(stack_);
        placeTool(ToolSection::compress, compress_);
    }
    return compress_;
}

BurnInView* MainWindowView::burnInView() {
    if (!burnIn_) {
        BurnInView::Services services;
        // The style editor belongs to the subtitle tools: the window hands it to the tool.
        services.makeStyleEditor = [](QWidget* parent, EncodeQueue& queue, MarginGuideFlash& guides) -> QWidget* {
            BurnInStyleBinding binding{[&queue] { return queue.burnInStyle(); },
                                       [&queue](const BurnInStyle& style) { queue.setBurnInStyle(style); }};
            auto* editor = new SubtitleStyleEditor(std::move(binding), FontCatalogStore::shared(),
                                                   StylePresetStore::shared(), guides, parent);
            QObject::connect(&queue, &EncodeQueue::burnInStyleChanged, editor, &SubtitleStyleEditor::refresh);
            return editor;
        };
        burnIn_ = new BurnInView(std::move(services), stack_);
        placeTool(ToolSection::burnIn, burnIn_);
    }
    return burnIn_;
}

BatchConvertView* MainWindowView::batchConvertView() {
    if (!batchConvert_) {
        batchConvert_ = new BatchConvertView(stack_);
        placeTool(ToolSection::batchConvert, batchConvert_);
    }
    return batchConvert_;
}

void MainWindowView::showSection() {
    PerfCounters::countBody("MainWindowView");
    const ToolSection s = MainWindowState::shared().section();
    switch (s) {
        case ToolSection::videoEdit: break;
        case ToolSection::compress: compressView(); break;
        case ToolSection::burnIn: burnInView(); break;
        case ToolSection::batchConvert: batchConvertView(); break;
    }
    stack_->setCurrentIndex(static_cast<int>(s));
    const bool tool = s != ToolSection::videoEdit;
    if (tool && !toolToolbar_) makeToolToolbar();
    if (toolToolbar_) toolToolbar_->setSection(s);
    // The editor's own window toolbar takes the tool toolbar's place while the editor shows.
    if (editorToolbar_) editorToolbar_->setVisible(!tool);
}

void MainWindowView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Resolving the ffmpeg executable starts with this appearance, once its first frame is on
    // screen; the tools and the editor show its status.
    MediaToolchain::shared().resolveAfterFirstFrame(this);
    routePendingHandoffs();
    MainWindowAccess::openWindowAction() = [] { MainWindowView::open(); };
}

bool MainWindowView::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        if (firstShown_) QMetaObject::invokeMethod(this, firstShown_, Qt::QueuedConnection);
    }
    return handled;
}

void MainWindowView::routePendingHandoffs() {
    MainWindowState& state = MainWindowState::shared();
    const BurnInHandoff& burnIn = BurnInHandoff::shared();
    if (!burnIn.pendingVideos().empty() || !burnIn.pendingSubtitles().empty()) {
        state.setSection(ToolSection::burnIn);
        open();
    }
    if (!CompressHandoff::shared().pendingVideos().empty()) {
        state.setSection(ToolSection::compress);
        open();
    }
}

void MainWindowView::routeDroppedFiles(const std::vector<fs::path>& files) {
    std::vector<fs::path> videos;
    std::vector<fs::path> subtitles;
    for (const fs::path& f : files) {
        if (MediaFileTypes::isMovie(f)) videos.push_back(f);
        if (SubtitleFormats::detect(f.filename().string())) subtitles.push_back(f);
    }
    if (videos.empty() && subtitles.empty()) return;
    ToolSection chosen;
    if (!subtitles.empty()) {
        BurnInHandoff::shared().append(videos, subtitles);
        chosen = ToolSection::burnIn;
    } else {
        CompressHandoff::shared().append(videos);
        chosen = ToolSection::compress;
    }
    MainWindowState::shared().setSection(chosen);
    open();
}

void MainWindowView::dragEnterEvent(QDragEnterEvent* event) {
    // On X11 the files live in the dragging program, which may quit as soon as it has sent the
    // drop: they are read while it still answers, as a pasteboard would keep them.
    enteredFiles_ = readFileURLs(*event->mimeData());
    // Drops of files only: a web page's link names none.
    if (!enteredFiles_.empty()) acceptAsCopy(*event);
}

void MainWindowView::dragMoveEvent(QDragMoveEvent* event) {
    if (!enteredFiles_.empty()) acceptAsCopy(*event);
    else event->ignore();
}

void MainWindowView::dragLeaveEvent(QDragLeaveEvent* event) {
    enteredFiles_.clear();
    QMainWindow::dragLeaveEvent(event);
}

void MainWindowView::dropEvent(QDropEvent* event) {
    acceptAsCopy(*event);
    std::vector<fs::path> entered = std::move(enteredFiles_);
    enteredFiles_.clear();
    QPointer<MainWindowView> self(this);
    loadDroppedURLs(*event->mimeData(), std::move(entered), [self](std::vector<fs::path> files) {
        if (self) self->routeDroppedFiles(files);
    });
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    if (closeHandler_ && !closeHandler_()) {
        event->ignore();
        return;
    }
    closedAt_ = geometry().topLeft();
    event->accept();
}

}  // namespace tavlen
