/*
 * Builds the timeline's bar of menus, edit buttons and zoom slider, and turns their use into
 * commands on the project. Changes come back through the project's signals, which update the
 * buttons, the tool menu or the slider. The player clock is the source of the playhead: its time
 * is copied into the project before the buttons work out whether they apply there. The constructor
 * creates the widgets and connections first, then calls retranslate, which fills the menus and
 * brings everything to the current state.
 */
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "Tavlen/editor/toolbar/ProjectTimelineZoom.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/toolbar/TimelineToolbarButtons.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/toolbar/MenuRebuild.h"
#include "Tavlen/editor/toolbar/MenuTitle.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// The parent owns the line. A plain line is drawn in the foreground role's colour, so Mid keeps it
// fainter than text and lets it follow the palette.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(16);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// True when t lies strictly within the clip, more than a millisecond from either edge, so a cut
// leaves no empty piece. The length on the timeline is the source length divided by the speed: a
// clip at 2 s with 6 s of source at speed 2 ends at 5 s, so t must lie between 2.001 and 4.999.
// The floor of 0.05 keeps a zero or negative speed from spoiling the division.
bool inside(const EditClip& c, double t) {
    const double end = c.timelineStart + c.sourceDuration / std::max(c.speed, 0.05);
    return t > c.timelineStart + 0.001 && t < end - 0.001;
}

// The title is the untranslated text, passed through uiText each time the menu is built; the icon
// is a symbol name for SymbolIcon.
struct ShapeItem {
    ShapeKind kind;
    const char* title;
    const char* icon;
};
// The order here is the order in the Add menu.
constexpr ShapeItem kShapes[] = {
    {ShapeKind::line, "Line", "line.diagonal"},   {ShapeKind::rectangle, "Rectangle", "rectangle"},
    {ShapeKind::square, "Square", "square"},      {ShapeKind::circle, "Circle", "circle"},
    {ShapeKind::arc, "Arc", "rainbow"},           {ShapeKind::blur, "Blur", "drop"},
    {ShapeKind::mosaic, "Mosaic", "square.grid.3x3"},
};

// Pixels per second at the two ends of the slider. Both must stay above zero because their
// logarithms are taken, and they should match the range the project clamps to, or the slider's
// ends would not agree with the real zoom.
constexpr double kMinZoom = 4, kMaxZoom = 4800;
// The slider holds whole numbers, so the logarithmic range is cut into this many steps. From 4 to
// 4800 is a factor of 1200, which makes each step a change of about 0.7 %.
constexpr int kSliderSteps = 1000;
}  // namespace

TimelineToolbar::TimelineToolbar(VideoEditProject& project, PlayerClock& clock, QWidget* parent)
    : QWidget(parent), project_(project), clock_(clock), playback_(std::make_unique<ClockPlayback>(clock, project)) {
    setObjectName("timelineToolbar");
    setAutoFillBackground(true);
    // Called directly as well as connected, because the signal only reports later changes of
    // theme.
    followTheme();
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, &TimelineToolbar::followTheme);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);

    add_ = new QToolButton(this);
    add_->setObjectName("addMenu");
    add_->setAutoRaise(true);
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setIcon(SymbolIcon::icon("plus"));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Left empty here; buildAddMenu fills it, and fills it again on each retranslate.
    add_->setMenu(new QMenu(add_));
    layout->addWidget(add_);

    tool_ = new QToolButton(this);
    tool_->setObjectName("mouseTool");
    tool_->setAutoRaise(true);
    tool_->setPopupMode(QToolButton::InstantPopup);
    tool_->setMenu(new QMenu(tool_));
    tool_->setMinimumSize(28, 24);
    layout->addWidget(tool_);

    layout->addWidget(divider(this));
    undo_ = new UndoRedoToolbarButtons(project_, this);
    layout->addWidget(undo_);
    layout->addWidget(divider(this));

    split_ = new ToolbarIcon("scissors", "Split at playhead", HelpShortcut::withKey('b', Qt::ControlModifier),
                             [this] { project_.splitAtPlayhead(); }, this);
    freeze_ = new ToolbarIcon("snowflake", "Freeze the frame at the playhead",
                              HelpShortcut::withKey('f', Qt::ShiftModifier | Qt::ControlModifier),
                              [this] { project_.freezeFrameAtPlayhead(); }, this);
    marker_ = new ToolbarIcon("bookmark", "Add a marker at the playhead", HelpShortcut::captionOnly("M"),
                              [this] { ProjectItemCommands::addMarkerAtPlayhead(project_, *playback_); }, this);
    deleteLeft_ = new ToolbarIcon("delete.left", "Delete everything left of the playhead in this clip", std::nullopt,
                                  [this] { project_.trimToPlayhead(true); }, this);
    deleteRight_ = new ToolbarIcon("delete.right", "Delete everything right of the playhead in this clip",
                                   std::nullopt, [this] { project_.trimToPlayhead(false); }, this);
    for (ToolbarIcon* b : {split_, freeze_, marker_, deleteLeft_, deleteRight_}) layout->addWidget(b);

    selection_ = new SelectionToolbarButtons(project_, this);
    layout->addWidget(selection_);
    layout->addStretch(1);
    toggles_ = new TimelineToolbarToggles(project_, this);
    layout->addWidget(toggles_);
    layout->addWidget(divider(this));

    zoomOut_ = new ToolbarIcon("minus.magnifyingglass", "Zoom out", HelpShortcut::withKey('-', Qt::ControlModifier),
                               [this] { zoomOut(); }, this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("zoomSlider");
    slider_->setFixedWidth(96);
    slider_->setRange(0, kSliderSteps);
    zoomIn_ = new ToolbarIcon("plus.magnifyingglass", "Zoom in", HelpShortcut::withKey('=', Qt::ControlModifier),
                              [this] { zoomIn(); }, this);
    layout->addWidget(zoomOut_);
    layout->addWidget(slider_);
    layout->addWidget(zoomIn_);
    // Equal slider distances multiply the zoom by equal factors. Step 500 of 1000 lies halfway
    // between the logarithms of 4 and 4800, which gives about 138.6 pixels per second, not 2402.
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
        if (slider_->signalsBlocked()) return;
        const double lo = std::log(kMinZoom), hi = std::log(kMaxZoom);
        ProjectTimelineZoom::zoomHorizontally(project_, zoomForSlider(lo + (hi - lo) * step / kSliderSteps));
    });

    connect(&project_, &VideoEditProject::stateChanged, this, &TimelineToolbar::refresh);
    connect(&project_, &VideoEditProject::selectionChanged, this, &TimelineToolbar::refresh);
    connect(&project_, &VideoEditProject::isFreezingChanged, this, &TimelineToolbar::refresh);
    connect(&project_, &VideoEditProject::activeToolChanged, this, &TimelineToolbar::buildToolMenu);
    connect(&project_, &VideoEditProject::pixelsPerSecondChanged, this, &TimelineToolbar::refreshZoom);
    // Connected before the buttons' own watchers, so that they ask about the new playhead.
    connect(&clock_, &PlayerClock::timeChanged, this, &TimelineToolbar::followPlayhead);
    // Shared by the split button and both delete buttons, since all three need the playhead inside
    // a clip. Each predicate in the list below answers true when its button has nothing to act on.
    const auto cannotSplit = [this] { return !canSplitAtPlayhead(project_, clock_.time()); };
    playheadModifiers_ = {
        PlayheadDisabledModifier::attach(*split_, clock_, cannotSplit),
        PlayheadDisabledModifier::attach(*freeze_, clock_, [this] { return !project_.canFreezeAtPlayhead(); }),
        PlayheadDisabledModifier::attach(
            *marker_, clock_,
            [this] { return ProjectItemCommands::markerTargetsAtPlayhead(project_, *playback_).empty(); }),
        PlayheadDisabledModifier::attach(*deleteLeft_, clock_, cannotSplit),
        PlayheadDisabledModifier::attach(*deleteRight_, clock_, cannotSplit),
    };
    // Has to come last: it uses the widgets made above, and its call to refresh walks
    // playheadModifiers_. It also gives the slider its first position.
    retranslate();
}

TimelineToolbar::~TimelineToolbar() = default;

void TimelineToolbar::followTheme() {
    // The forest panel colour, or the window's own where the theme has none.
    QColor panel = AppThemes::panelBackground(AppThemeStore::shared().theme());
    if (panel.alpha() == 0) panel = AppThemes::windowBackground(AppThemeStore::shared().theme());
    // Starts from the present palette so that only the Window colour changes; that is the colour
    // the automatic background fill paints with.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, panel);
    setPalette(pal);
    update();
}

QMenu* TimelineToolbar::addMenu() const { return add_->menu(); }

// True when t is inside a selected clip or, failing that, inside any clip of the main track. The
// second test ignores the selection, so selecting a clip elsewhere does not turn splitting off. A
// selected id that no longer finds a clip is skipped.
bool TimelineToolbar::canSplitAtPlayhead(const VideoEditProject& project, double t) {
    const TimelineState& s = project.state();
    for (const platform::Uuid& id : project.selection().clipIDs)
        if (const EditClip* c = s.clip(id); c && inside(*c, t)) return true;
    return std::any_of(s.mainClips.begin(), s.mainClips.end(), [&](const EditClip& c) { return inside(c, t); });
}

// Natural logarithm of the zoom, held to the slider's range. Anything at or below 4, zero and
// negative values included, gives log 4, so the logarithm is not taken of a value that has none;
// 10000 gives log 4800.
double TimelineToolbar::sliderValue(double pixelsPerSecond) {
    return pixelsPerSecond <= kMinZoom ? std::log(kMinZoom) : std::log(std::min(pixelsPerSecond, kMaxZoom));
}

// Undoes sliderValue within the range. The argument is a logarithm, not a slider step; the
// slider's handler converts the step first.
double TimelineToolbar::zoomForSlider(double value) { return std::exp(value); }

// A step multiplies or divides instead of adding, so each press moves the slider about equally far
// at any zoom, and zooming in then out returns to the same value unless a limit was reached.
void TimelineToolbar::zoomIn() { ProjectTimelineZoom::zoomHorizontally(project_, project_.pixelsPerSecond() * kZoomStep); }
void TimelineToolbar::zoomOut() { ProjectTimelineZoom::zoomHorizontally(project_, project_.pixelsPerSecond() / kZoomStep); }

void TimelineToolbar::refresh() {
    freeze_->setBusy(project_.isFreezing());
    // buildAddMenu sets this pointer and replaces the action on every rebuild, so the enabled
    // state has to be applied again afterwards.
    if (addToUpperTrack_) addToUpperTrack_->setEnabled(!project_.state().mainClips.empty());
    // Before the predicates run, because the freeze test passes no time and relies on the playhead
    // stored in the project.
    followPlayhead();
    // The buttons' predicates read the project too, which the clock does not announce.
    for (PlayheadDisabledModifier* m : playheadModifiers_) m->evaluate();
}

void TimelineToolbar::followPlayhead() {
    // The project's commands act at the project's playhead; keep it on the clock.
    project_.setPlayheadTime(clock_.time());
}

// Moves the slider to the project's zoom, the reverse of the slider's own handler. At 48 pixels
// per second, log(48 / 4) / log(1200) is about 0.3505, which rounds to step 350.
void TimelineToolbar::refreshZoom() {
    const double lo = std::log(kMinZoom), hi = std::log(kMaxZoom);
    const int step = static_cast<int>(std::lround((sliderValue(project_.pixelsPerSecond()) - lo) / (hi - lo) * kSliderSteps));
    // With signals on, setValue would run the slider's handler and write the rounded zoom back to
    // the project: 48 would turn into about 47.84. The earlier blocking state is put back
    // afterwards.
    const bool blocked = slider_->blockSignals(true);
    slider_->setValue(std::clamp(step, 0, kSliderSteps));
    slider_->blockSignals(blocked);
}

// Replaces the entries but keeps the QMenu itself, so a pointer obtained from addMenu() still
// refers to the button's menu after a rebuild.
void TimelineToolbar::buildAddMenu() {
    QMenu* menu = add_->menu();
    clearMenu(*menu);
    add_->setText(uiText("Add"));
    connect(menu->addAction(uiText("Add Media…")), &QAction::triggered, this,
            [this] { project_.presentMediaImportPanel(false); });
    // Opens the same import panel as the entry above; only the flag differs. The action is kept in
    // a member so that refresh can disable it while the main track is empty.
    addToUpperTrack_ = menu->addAction(uiText("Add to Upper Track…"));
    addToUpperTrack_->setObjectName("addToUpperTrack");
    connect(addToUpperTrack_, &QAction::triggered, this, [this] { project_.presentMediaImportPanel(true); });
    connect(menu->addAction(uiText("Add Subtitle File…")), &QAction::triggered, this,
            [this] { project_.presentSubtitleImportPanel(); });
    menu->addSeparator();
    connect(menu->addAction(SymbolIcon::icon("textformat"), uiText("Text")), &QAction::triggered, this,
            [this] { ProjectItemCommands::addTextOverlayAtPlayhead(project_, *playback_); });
    connect(menu->addAction(SymbolIcon::icon("number"), uiText("Number")), &QAction::triggered, this,
            [this] { ProjectItemCommands::addNumberRollAtPlayhead(project_, *playback_); });
    for (const ShapeItem& shape : kShapes) {
        const ShapeKind kind = shape.kind;
        connect(menu->addAction(SymbolIcon::icon(shape.icon), uiText(shape.title)), &QAction::triggered, this,
                [this, kind] { project_.addShape(kind); });
    }
    menu->addSeparator();
    QMenu* looks = menu->addMenu(SymbolIcon::icon("camera.filters"), uiText("Filter"));
    // Preset titles are shown exactly as written, so they pass through menuTitle, unlike the fixed
    // entries above.
    for (FilterPreset preset : kAllFilterPresets)
        connect(looks->addAction(menuTitle(uiText(title(preset)))), &QAction::triggered, this,
                [this, preset] { ProjectItemCommands::addFilter(project_, preset, *playback_); });
}

// Rebuilt whenever the active tool changes, since both the button's icon and the marks in the menu
// depend on it.
void TimelineToolbar::buildToolMenu() {
    const TimelineTool active = project_.activeTool();
    tool_->setIcon(SymbolIcon::icon(active == TimelineTool::split ? "rectangle.split.2x1" : "cursorarrow"));
    // If the theme has no such icon, the button shows the tool's shortcut letter so that it is not
    // blank.
    if (tool_->icon().isNull()) tool_->setText(active == TimelineTool::split ? "B" : "A");
    instantHelp(tool_, "Mouse tool: Select or Split", HelpShortcut::captionOnly("A / B"));
    QMenu* menu = tool_->menu();
    menu->clear();
    for (TimelineTool tool : allTimelineTools) {
        const bool isSelect = tool == TimelineTool::select;
        const QString title = uiText(isSelect ? "Select" : "Split") + (isSelect ? " (A)" : " (B)");
        // The active tool's entry shows a checkmark in place of its own icon.
        const QIcon icon = SymbolIcon::icon(tool == active ? "checkmark" : (isSelect ? "cursorarrow" : "rectangle.split.2x1"));
        QAction* a = menu->addAction(icon, title);
        a->setCheckable(true);
        a->setChecked(tool == active);
        connect(a, &QAction::triggered, this, [this, tool] { project_.setActiveTool(tool); });
    }
}

// Applies the current language to the whole bar. The menus are rebuilt before refresh, because a
// new "Add to Upper Track…" action starts enabled and refresh must then correct it.
void TimelineToolbar::retranslate() {
    buildAddMenu();
    buildToolMenu();
    for (ToolbarIcon* b : {split_, freeze_, marker_, deleteLeft_, deleteRight_, zoomOut_, zoomIn_}) b->retranslate();
    toggles_->retranslate();
    selection_->retranslate();
    undo_->retranslate();
    refresh();
    refreshZoom();
}

}  // namespace tavlen
