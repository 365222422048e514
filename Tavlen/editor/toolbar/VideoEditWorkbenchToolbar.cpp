/*
 * Builds the editor's toolbar once, left to right, in the constructor; afterwards only the
 * visibility, width, enabled state, painting and texts of its controls change. State changes of
 * the project and the exporter, the banner's activity and a new available width all lead to
 * refresh(), which reads everything anew instead of tracking what changed. retranslate() sets the
 * texts and ends in refresh(), so the constructor calls it last, once the controls that both
 * methods touch exist.
 */
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/shell/VideoEditProjectMenu.h"
#include "Tavlen/editor/toolbar/RecordingControls.h"
#include "Tavlen/editor/toolbar/ScreenRecordingStatus.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/toolbar/WorkbenchActivityView.h"
#include "Tavlen/editor/toolbar/WorkbenchChrome.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace tavlen {

namespace {

QToolButton* iconButton(QWidget* parent, const char* name, const char* symbol) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(SymbolIcon::icon(symbol));
    // A symbol without an icon leaves the button showing its text, which retranslate() fills in
    // later.
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    return b;
}

// The library switch: a filled rounded background exactly while the library column shows.
class LibrarySwitch : public QToolButton {
public:
    using QToolButton::QToolButton;
    // Written by refresh(), which then calls update(); setting it alone repaints nothing.
    bool shown = false;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (shown) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(AppThemes::selectedFill(AppThemeStore::shared().theme()));
            // The inset of one on each side keeps the antialiased edge inside the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
        // The base class paints after the fill, so the icon lies on top of it.
        QToolButton::paintEvent(e);
    }
};

// A determinate ring of the export's progress.
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }
    double value = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves a 14 x 14 circle in the 20 x 20 widget. The 2.5 wide pen reaches 1.25
        // beyond that circle, so the stroke is not cut off.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.2);
        p.setPen(QPen(track, 2.5));
        p.drawEllipse(r);
        p.setPen(QPen(palette().color(QPalette::WindowText), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. 90 *
        // 16 therefore starts at the top and the negative span runs clockwise: a value of 0.25
        // gives -1440, a quarter turn. The clamp keeps an out-of-range value from drawing
        // backwards or past a full turn.
        p.drawArc(r, 90 * 16, -static_cast<int>(std::clamp(value, 0.0, 1.0) * 360 * 16));
    }
};
}  // namespace

// At a width of 900 the idle menu gets 900 - 680 = 220, while an active round leaves 900 - 840 =
// 60, which is raised to 100. The upper limit of 380 is reached at 1060 when idle and at 1220
// otherwise.
double VideoEditWorkbenchToolbar::projectMenuWidth(double availableWidth, bool roundIsIdle) {
    const double d = roundIsIdle ? 680 : 840;
    return std::min(std::max(100.0, availableWidth - d), 380.0);
}

VideoEditWorkbenchToolbar::VideoEditWorkbenchToolbar(VideoEditProject& project, Switches switches,
                                                     WorkbenchServices services, QWidget* parent)
    : QToolBar(parent), project_(project), switches_(std::move(switches)), services_(std::move(services)) {
    setObjectName("videoEditWorkbenchToolbar");
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    // The fallback recorder is stored in services_ as well, because recorder() and the record
    // button below dereference that pointer. This must stay ahead of both the record button and
    // the More menu, which is given services_.
    if (!services_.recorder) services_.recorder = ownRecorder_ = new ScreenRecordingStatus(this);

    auto* library = new LibrarySwitch(this);
    library->setObjectName("workbench-library");
    library->setAutoRaise(true);
    library->setFocusPolicy(Qt::NoFocus);
    library->setIcon(SymbolIcon::icon("sidebar.left"));
    library->setToolButtonStyle(library->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    library_ = library;
    connect(library_, &QToolButton::clicked, this, [this] {
        // Both functions are needed, since the new value is the opposite of the current one. No
        // signal connected here reports the library column, so the refresh() that follows brings
        // the button's fill up to date.
        if (switches_.setShowsLibrary && switches_.showsLibrary) switches_.setShowsLibrary(!switches_.showsLibrary());
        refresh();
    });
    addWidget(library_);
    record_ = new RecordScreenButton(project_, *services_.recorder, this);
    addWidget(record_);
    subtitles_ = iconButton(this, "workbench-subtitles", "captions.bubble");
    connect(subtitles_, &QToolButton::clicked, this,
            [this] { project_.setShowsSubtitleList(!project_.showsSubtitleList()); });
    addWidget(subtitles_);

    // This spacer and the one after the menu both expand, so they take up the spare room on either
    // side of the project menu.
    auto* leftSpace = new QWidget(this);
    leftSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(leftSpace);
    menu_ = new VideoEditProjectMenu(project_, this);
    addWidget(menu_);
    auto* rightSpace = new QWidget(this);
    rightSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(rightSpace);

    // The AI activity banner takes room only while the project's round is not idle; the cloud
    // task button follows it when the cloud area hands one in.
    if (services_.makeAIBanner) banner_ = services_.makeAIBanner(project_, this);
    if (banner_) {
        // The action returned by addWidget() is kept because a widget in a QToolBar is shown and
        // hidden through its action, not through its own setVisible(). The progress ring follows
        // the same rule.
        bannerItem_ = addWidget(banner_);
        connect(banner_, &WorkbenchActivityView::activeChanged, this, &VideoEditWorkbenchToolbar::refresh);
    }
    if (services_.makeCloudTasksButton) cloud_ = services_.makeCloudTasksButton(project_, this);
    if (cloud_) addWidget(cloud_);
    ring_ = new ProgressRing(this);
    ring_->setObjectName("exportProgress");
    ringItem_ = addWidget(ring_);
    export_ = iconButton(this, "workbench-export", "square.and.arrow.up");
    connect(export_, &QToolButton::clicked, this, [this] {
        if (switches_.showExport) switches_.showExport();
    });
    addWidget(export_);
    settings_ = new WorkbenchSettingsLink(services_.openSettings, this);
    addWidget(settings_);
    more_ = new WorkbenchMoreMenu(services_, this);
    addWidget(more_);

    connect(&project_, &VideoEditProject::stateChanged, this, &VideoEditWorkbenchToolbar::refresh);
    if (services_.exporter) connect(services_.exporter, &ExportActivity::changed, this, &VideoEditWorkbenchToolbar::refresh);
    retranslate();
}

bool VideoEditWorkbenchToolbar::isExportingThisProject() const {
    return services_.exporter && services_.exporter->isExporting(project_);
}

void VideoEditWorkbenchToolbar::setAvailableWidth(double width) {
    // The starting width of 900 was already applied by the constructor's refresh, so passing 900
    // first changes nothing.
    if (width == availableWidth_) return;
    availableWidth_ = width;
    refresh();
}

void VideoEditWorkbenchToolbar::refresh() {
    // A toolbar without a banner counts as idle, so the project menu gets the wider share.
    const bool idle = !banner_ || !banner_->isActive();
    if (bannerItem_) bannerItem_->setVisible(!idle);
    // The cast drops the fraction: an idle width of 900.5 gives 220.5 and so a menu of 220.
    menu_->setFixedWidth(static_cast<int>(projectMenuWidth(availableWidth_, idle)));
    // The cast relies on the constructor storing a LibrarySwitch in library_. A missing
    // showsLibrary function counts as a hidden column.
    static_cast<LibrarySwitch*>(library_)->shown = switches_.showsLibrary && switches_.showsLibrary();
    library_->update();
    const bool empty = project_.state().isEmpty();
    const bool exporting = isExportingThisProject();
    subtitles_->setEnabled(!empty);
    // An export whose owner is a different document generation, or that names no owner, does not
    // disable this button.
    export_->setEnabled(!empty && !exporting);
    ringItem_->setVisible(exporting);
    if (exporting) {
        // The exporter needs no null check here, since isExportingThisProject() is true only when
        // there is one.
        static_cast<ProgressRing*>(ring_)->value = services_.exporter->progress();
        ring_->update();
    }
}

void VideoEditWorkbenchToolbar::retranslate() {
    library_->setText(uiText("Library"));
    library_->setAccessibleName(uiText("Library"));
    instantHelp(library_, "Show or hide the transition, filter and audio library");
    subtitles_->setText(uiText("Subtitles"));
    instantHelp(subtitles_, "Show or hide the subtitle list");
    export_->setText(uiText("Export"));
    instantHelp(export_, "Export the timeline or the selected clips");
    record_->refresh();
    if (banner_) banner_->retranslate();
    settings_->retranslate();
    more_->retranslate();
    menu_->retranslate();
    refresh();
}

}  // namespace tavlen
