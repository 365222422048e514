/*
 * The main window shows one page at a time, the one for the section held in MainWindowState. The
 * back button and the tools menu only set that shared section; its change signal then leads to
 * showSection, which brings the page and the toolbars in line. Files come in by a drop or through
 * the two hand-off stores, and either way they choose a section and bring the window forward. The
 * editor's toolbar is added after construction, so showSection also has to work without it.
 */
#include "Tavlen/app/MainWindowView.h"

#include "Tavlen/app/AppLanguage.h"
#include "Tavlen/app/AppThemeModifier.h"
#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/media/MediaFormatters.h"
#include "Tavlen/media/MediaToolchain.h"
#include "core/subtitles/SubtitleFormat.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
QString uiText(const char* english) { return QString::fromStdString(localized(english)); }
// A QPointer turns null when the window is destroyed, so find() then gives null and open() does
// nothing.
QPointer<MainWindowView> gMainWindow;

// The editor comes first, then the tools in the order in which the constructor makes their pages;
// retranslate relies on this order.
constexpr ToolSection kSections[] = {ToolSection::videoEdit, ToolSection::compress, ToolSection::burnIn,
                                     ToolSection::batchConvert};
}  // namespace

const char* toolTitle(ToolSection section) {
    switch (section) {
    case ToolSection::videoEdit: return "Edit Video";
    case ToolSection::compress: return "Compress Video";
    case ToolSection::burnIn: return "Burn In Subtitles";
    case ToolSection::batchConvert: return "Batch Convert";
    }
    return "Edit Video";
}

MainWindowView* MainWindowView::find() { return gMainWindow; }

void MainWindowView::open() {
    MainWindowView* w = find();
    if (!w) return;
    // A minimized window would stay minimized after show() alone.
    if (w->isMinimized()) w->showNormal();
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

    stack_ = new QStackedWidget(this);
    stack_->setObjectName("toolStack");
    // The editor view of the primary project is hosted here.
    editorPlace_ = new QWidget(stack_);
    editorPlace_->setObjectName("editorPlace");
    new QVBoxLayout(editorPlace_);
    stack_->addWidget(editorPlace_);
    for (ToolSection s : {ToolSection::compress, ToolSection::burnIn, ToolSection::batchConvert}) {
        // The tool's own view takes this place; until then it shows where the tool lives.
        auto* page = new QWidget(stack_);
        page->setObjectName(QString::fromUtf8(rawValue(s).data()) + "Place");
        auto* layout = new QVBoxLayout(page);
        auto* title = new QLabel(page);
        title->setAlignment(Qt::AlignCenter);
        QFont f = title->font();
        f.setPointSizeF(f.pointSizeF() * 1.6);
        title->setFont(f);
        title->setEnabled(false);
        layout->addWidget(title);
        toolTitles_.push_back(title);
        stack_->addWidget(page);
    }
    setCentralWidget(stack_);

    auto* toolbar = addToolBar("tools");
    toolbar->setObjectName("workbenchToolbar");
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    back_ = new QToolButton(toolbar);
    back_->setObjectName("backToEditor");
    connect(back_, &QToolButton::clicked, this, [] { MainWindowState::shared().setSection(ToolSection::videoEdit); });
    toolbar->addWidget(back_);
    title_ = new QLabel(toolbar);
    title_->setContentsMargins(8, 0, 8, 0);
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    toolbar->addWidget(title_);
    auto* spacer = new QWidget(toolbar);
    // The expanding spacer takes the free width and so pushes the tools button to the far end of
    // the toolbar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    more_ = new QToolButton(toolbar);
    more_->setObjectName("moreTools");
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setMenu(new QMenu(more_));
    toolbar->addWidget(more_);

    followAppTheme(this);
    MainWindowState& state = MainWindowState::shared();
    connect(&state, &MainWindowState::sectionChanged, this, &MainWindowView::showSection);
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &MainWindowView::retranslate);
    auto route = [this] { routePendingHandoffs(); };
    connect(&CompressHandoff::shared(), &CompressHandoff::pendingVideosChanged, this, route);
    connect(&BurnInHandoff::shared(), &BurnInHandoff::pendingVideosChanged, this, route);
    connect(&BurnInHandoff::shared(), &BurnInHandoff::pendingSubtitlesChanged, this, route);
    // Connecting emits nothing, so this first call fills in the texts and, through showSection,
    // the page of the section already in force.
    retranslate();
}

void MainWindowView::retranslate() {
    back_->setText(uiText("Back to editor"));
    more_->setText(uiText("More tools"));
    QMenu* menu = more_->menu();
    // Clearing deletes the actions the menu owns, and their connections with them, so repeated
    // language changes do not pile up entries.
    menu->clear();
    // The way back to the editor is the back button; the menu lists the tools only.
    for (ToolSection s : {ToolSection::compress, ToolSection::burnIn, ToolSection::batchConvert}) {
        QAction* a = menu->addAction(uiText(toolTitle(s)));
        connect(a, &QAction::triggered, this, [s] { MainWindowState::shared().setSection(s); });
    }
    // toolTitles_ has no label for the editor, hence the offset of one: label 0 takes
    // kSections[1], compress, and label 2 takes kSections[3], batch convert.
    for (std::size_t i = 0; i < toolTitles_.size(); ++i) toolTitles_[i]->setText(uiText(toolTitle(kSections[i + 1])));
    showSection();
}

void MainWindowView::setEditorToolbar(QToolBar* toolbar) {
    editorToolbar_ = toolbar;
    addToolBar(toolbar);
    // The constructor's call ran without this toolbar, so the visibility of both toolbars is
    // settled again here.
    showSection();
}

void MainWindowView::showSection() {
    const ToolSection s = MainWindowState::shared().section();
    // The section's numeric value is the page index, so the pages must be added to the stack in
    // the order of the ToolSection values.
    stack_->setCurrentIndex(static_cast<int>(s));
    const bool tool = s != ToolSection::videoEdit;
    // Until the editor's toolbar is set, the window's own toolbar stays visible in every section.
    // Afterwards exactly one of the two is meant to show. The lookup goes by the object name given
    // in the constructor, so both must change together.
    if (editorToolbar_) {
        editorToolbar_->setVisible(!tool);
        findChild<QToolBar*>("workbenchToolbar")->setVisible(tool);
    }
    back_->setVisible(tool);
    title_->setVisible(tool);
    title_->setText(tool ? uiText(toolTitle(s)) : QString());
    // The toolbar actions of a tool button need the toolbar's own visibility actions too.
    for (QAction* a : findChild<QToolBar*>("workbenchToolbar")->actions()) {
        if (QWidget* w = findChild<QToolBar*>("workbenchToolbar")->widgetForAction(a); w == back_ || w == title_)
            a->setVisible(tool);
    }
}

void MainWindowView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Resolving the ffmpeg executable starts now; the tools and the editor show its status.
    MediaToolchain::shared().resolveIfNeeded();
    // Files may have been put in the stores before the constructor connected to their signals;
    // this picks them up.
    routePendingHandoffs();
    MainWindowAccess::openWindowAction() = [] { MainWindowView::open(); };
}

bool MainWindowView::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Paint && !painted_) {
        // The flag is set at the first paint whether or not a handler exists, so a handler set
        // later never runs. The queued call lets the paint finish before the handler starts.
        painted_ = true;
        if (firstShown_) QMetaObject::invokeMethod(this, firstShown_, Qt::QueuedConnection);
    }
    return handled;
}

void MainWindowView::routePendingHandoffs() {
    MainWindowState& state = MainWindowState::shared();
    const BurnInHandoff& burnIn = BurnInHandoff::shared();
    // The lists are only looked at here, not emptied. When both stores hold files, the compress
    // check comes second and its section wins.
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
    // A drop without a movie or subtitle file leaves the section and the stores alone.
    if (videos.empty() && subtitles.empty()) return;
    ToolSection chosen;
    // One subtitle file is enough to send the whole drop to burn-in: a movie with a subtitle file
    // goes there, two movies alone go to compress.
    if (!subtitles.empty()) {
        BurnInHandoff::shared().append(videos, subtitles);
        chosen = ToolSection::burnIn;
    } else {
        CompressHandoff::shared().append(videos);
        chosen = ToolSection::compress;
    }
    // Set after append, whose signals can run routePendingHandoffs: with videos still waiting in
    // the compress store that would end on compress, and this puts a subtitle drop back on
    // burn-in.
    MainWindowState::shared().setSection(chosen);
    open();
}

void MainWindowView::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers no drop to a widget that did not accept the drag on entry.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindowView::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    // Guards against the window being destroyed before the file list arrives; the files are then
    // dropped silently.
    QPointer<MainWindowView> self(this);
    loadDroppedURLs(*event->mimeData(), [self](std::vector<fs::path> files) {
        if (self) self->routeDroppedFiles(files);
    });
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    // A handler that returns false keeps the window open; without a handler the close goes
    // through.
    if (closeHandler_ && !closeHandler_()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace tavlen
