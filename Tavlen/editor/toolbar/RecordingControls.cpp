/*
 * Two tool buttons that act on a project and are disabled while the screen recorder is busy. Each
 * has a refresh that sets its text, help and enabled state afresh; the constructor calls it once,
 * and signals call it again later. Choosing a frame rate goes to the project, whose state signal
 * then brings the new rate back to the button.
 */
#include "Tavlen/editor/toolbar/RecordingControls.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/ScreenRecordingStatus.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QMenu>

namespace tavlen {

ProjectFrameRateMenu::ProjectFrameRateMenu(VideoEditProject& project, ScreenRecordingStatus& recorder, QWidget* parent)
    : QToolButton(parent), project_(project), recorder_(recorder) {
    setObjectName("frameRateMenu");
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(SymbolIcon::icon("speedometer"));
    setMenu(new QMenu(this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont caption = font();
    // Relative to the font the button already has: 10 pt becomes 8.5 pt.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    setFont(caption);
    // This signal is not limited to the frame rate, so the menu is rebuilt on other project
    // changes too.
    connect(&project_, &VideoEditProject::stateChanged, this, &ProjectFrameRateMenu::refresh);
    connect(&recorder_, &ScreenRecordingStatus::busyChanged, this, &ProjectFrameRateMenu::refresh);
    refresh();
}

void ProjectFrameRateMenu::refresh() {
    const ProjectFrameRate current = project_.state().frameRate;
    setText(QString::fromStdString(current.title()));
    instantHelp(this, "Project frame rate — preview, export and keyframes all follow it");
    // Disabling the whole button also keeps its menu from being opened, so the rate cannot be
    // changed here during a recording.
    setEnabled(!recorder_.isBusy());
    QMenu* m = menu();
    // The entries are made anew each time, because the mark and the checkable state depend on the
    // current rate.
    m->clear();
    for (ProjectFrameRate::Value v : ProjectFrameRate::allCases()) {
        const ProjectFrameRate rate(v);
        QAction* a = rate == current ? m->addAction(SymbolIcon::icon("checkmark"), QString::fromStdString(rate.title()))
                                     : m->addAction(QString::fromStdString(rate.title()));
        // Only the current rate carries a mark: a checkable item would draw an empty box beside
        // every other title.
        a->setCheckable(rate == current);
        a->setChecked(rate == current);
        // The rate is captured by value, as the loop's variable is gone by the time the entry is
        // chosen.
        connect(a, &QAction::triggered, this, [this, rate] { project_.setFrameRate(rate); });
    }
}

RecordScreenButton::RecordScreenButton(VideoEditProject& project, ScreenRecordingStatus& recorder, QWidget* parent)
    : QToolButton(parent), project_(project), recorder_(recorder) {
    setObjectName("recordScreen");
    setAutoRaise(true);
    setIcon(SymbolIcon::icon("record.circle"));
    // Decided once, from whether the icon was found. With a null icon the button shows the text
    // that refresh sets.
    setToolButtonStyle(icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { recorder_.startSetup(project_); });
    connect(&recorder_, &ScreenRecordingStatus::busyChanged, this, &RecordScreenButton::refresh);
    connect(&recorder_, &ScreenRecordingStatus::setupAvailabilityChanged, this, &RecordScreenButton::refresh);
    refresh();
}

void RecordScreenButton::refresh() {
    // Set even when only the icon shows, since the accessible name on the next line is taken from
    // it.
    setText(uiText("Record Screen"));
    setAccessibleName(text());
    instantHelp(this, "Record the screen into this project");
    // Without a set-up to open (the recorder's windows are not there) the button stays off.
    setEnabled(!recorder_.isBusy() && recorder_.canStartSetup());
}

}  // namespace tavlen
