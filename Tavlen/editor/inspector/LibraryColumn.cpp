/*
 * Shows a row of tab segments with one library panel under it. A click does not switch the panel
 * directly: storeTab() writes the tab into the settings and emits stored(), and every column, the
 * clicked one included, then reads its settings back and calls showTab(). Panels are made on the
 * switch to their tab and deleted on leaving it, so a pointer from panel() must not be kept across
 * a switch. Language and theme changes are applied to the living column.
 */
#include "Tavlen/editor/inspector/LibraryColumn.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/looks/FilterLibraryPanel.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/transitions/TransitionLibraryPanel.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace tavlen {

namespace {
// One segment: raw is the text kept in the settings, label the English text that is looked up for
// display, symbol the name of its icon.
struct LibraryTabEntry {
    LibraryColumn::Tab tab;
    const char* raw;
    const char* label;
    const char* symbol;
};
// The rows must stand in the order of LibraryColumn::Tab, because rawValue() uses the enum value
// as the index: Tab::filters is 1 and finds the second row. A new tab also needs its text in tab()
// and a case in showTab().
constexpr std::array<LibraryTabEntry, 3> libraryTabs{{
    {LibraryColumn::Tab::transitions, "transitions", "Transitions", "square.filled.and.line.vertical.and.square"},
    {LibraryColumn::Tab::filters, "filters", "Filters", "camera.filters"},
    {LibraryColumn::Tab::audio, "audio", "Audio", "music.note"},
}};

// Every column follows a tab stored by any of them (or by the smoke driver).
class LibraryTabNotifier : public QObject {
    Q_OBJECT
public:
    // One notifier for the whole process, made on first use. It is a QObject with a signal
    // declared in a .cpp file, hence the .moc include at the end.
    static LibraryTabNotifier& shared() {
        static LibraryTabNotifier n;
        return n;
    }
signals:
    void stored();
};

// A tab whose library comes with its own part of the application says so.
QWidget* libraryPendingPanel(std::string_view english, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(12, 12, 12, 12);
    QLabel* note = InspectorWidgets::captionLabel(english, w);
    note->setWordWrap(true);
    note->setObjectName("libraryPendingNote");
    column->addWidget(note);
    column->addStretch(1);
    return w;
}
}  // namespace

LibraryColumn::Tab LibraryColumn::tab(std::string_view raw) {
    if (raw == "filters") return Tab::filters;
    if (raw == "audio") return Tab::audio;
    return Tab::transitions;
}

const char* LibraryColumn::rawValue(Tab tab) { return libraryTabs[static_cast<std::size_t>(tab)].raw; }

// The write has to come before the signal, since the receivers take the tab from the settings and
// not from the signal. Without settings nothing is written, but the signal still goes out.
void LibraryColumn::storeTab(SettingsStore* settings, Tab tab) {
    if (settings) settings->setString(tabKey, rawValue(tab));
    emit LibraryTabNotifier::shared().stored();
}

LibraryColumn::LibraryColumn(VideoEditProject& project, PlayerClock& clock, SettingsStore* settings, QWidget* parent)
    : QWidget(parent), project_(project), clock_(clock), settings_(settings),
      segments_(new QButtonGroup(this)), column_(new QVBoxLayout(this)) {
    setObjectName("LibraryColumn");
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(8, 6, 8, 6);
    picker->setSpacing(0);
    segments_->setExclusive(true);
    for (const LibraryTabEntry& e : libraryTabs) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        const QIcon icon = SymbolIcon::icon(e.symbol);
        b->setIconSize(QSize(14, 14));
        // The null icon is also the mark by which retranslate() later finds the segments that show
        // text.
        if (icon.isNull()) {
            // A symbol the icon set lacks: the segment says its name instead of staying blank.
            b->setText(InspectorWidgets::text(e.label));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        } else {
            b->setIcon(icon);
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Read out by the tab's label, as the symbol shows it.
        b->setAccessibleName(InspectorWidgets::text(e.label));
        InspectorWidgets::help(b, e.label);
        // The button's id is the enum value, so idClicked can be cast back to a Tab and segment()
        // can find the button by its tab.
        segments_->addButton(b, static_cast<int>(e.tab));
        picker->addWidget(b);
    }
    column_->addLayout(picker);
    column_->addWidget(InspectorWidgets::divider(this));
    applyBackground();
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, [this] { applyBackground(); });

    // idClicked comes from a click only. The setChecked() in showTab() does not raise it, so
    // following a stored tab does not store it again.
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { storeTab(settings_, static_cast<Tab>(id)); });
    // The notifier outlives the columns; naming this column as the receiver ends the connection
    // when the column is destroyed.
    connect(&LibraryTabNotifier::shared(), &LibraryTabNotifier::stored, this, [this] { showTab(storedTab()); });
    showTab(storedTab());
}

void LibraryColumn::applyBackground() {
    // The forest panel colour, or none of its own: the window's, whichever theme came before.
    const QColor background = AppThemes::panelBackground(AppThemeStore::shared().theme());
    QPalette p;
    // With the mask cleared, only a role set after this counts as the column's own. If the theme
    // gives no colour, nothing is set and the palette is inherited from the parent again, which
    // also undoes an earlier theme's colour.
    p.setResolveMask(0);
    if (background.alpha() > 0) p.setColor(QPalette::Window, background);
    setPalette(p);
    setAutoFillBackground(background.alpha() > 0);
}

LibraryColumn::Tab LibraryColumn::storedTab() const {
    const auto raw = settings_ ? settings_->stringValue(tabKey) : std::nullopt;
    return tab(raw.value_or("transitions"));
}

QToolButton* LibraryColumn::segment(Tab tab) const {
    return qobject_cast<QToolButton*>(segments_->button(static_cast<int>(tab)));
}

void LibraryColumn::showTab(Tab tab) {
    PerfCounters::countBody("LibraryColumn");
    // Done before the early return, because the tab may have been stored elsewhere and not by a
    // click on this column's segment. The group is exclusive, so the other segments are unchecked
    // with it.
    segment(tab)->setChecked(true);
    // Storing the tab already shown keeps its panel, and with it the panel's view state.
    if (panel_ && tab == shown_) return;
    // Only the shown tab's panel exists: a panel's own view state starts afresh each time.
    if (panel_) {
        column_->removeWidget(panel_);
        delete panel_;
        panel_ = nullptr;
    }
    shown_ = tab;
    switch (tab) {
        case Tab::transitions: panel_ = new TransitionLibraryPanel(project_, clock_, this); break;
        case Tab::filters: panel_ = new FilterLibraryPanel(project_, clock_, this); break;
        case Tab::audio:
            // panel_ is null here, so the note takes the place both when no maker is set and when
            // the maker returns nothing.
            if (const LibraryAudioPanelMaker& make = project_.libraryAudioPanelMaker()) panel_ = make(project_, clock_, this);
            if (!panel_) panel_ = libraryPendingPanel("The audio library is not available yet.", this);
            break;
    }
    column_->addWidget(panel_, 1);
}

void LibraryColumn::retranslate() {
    // The segments' tooltips look their texts up when shown; a segment is read out by its
    // name, and one without its symbol shows it.
    for (const LibraryTabEntry& e : libraryTabs) {
        segment(e.tab)->setAccessibleName(InspectorWidgets::text(e.label));
        if (segment(e.tab)->icon().isNull()) segment(e.tab)->setText(InspectorWidgets::text(e.label));
    }
    // These two panels renew their texts in place and so keep their view state; another panel is
    // built anew.
    if (auto* transitions = qobject_cast<TransitionLibraryPanel*>(panel_)) {
        transitions->retranslate();
    } else if (auto* looks = qobject_cast<FilterLibraryPanel*>(panel_)) {
        looks->retranslate();
    } else {
        delete panel_;
        // Without this reset showTab(shown_) would return early, as the tab has not changed, and
        // would leave a deleted panel in use.
        panel_ = nullptr;
        showTab(shown_);
    }
}

void LibraryColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace tavlen

#include "LibraryColumn.moc"
