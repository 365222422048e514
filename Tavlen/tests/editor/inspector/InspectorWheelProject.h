#pragma once
// What the inspector's wheel tests share: a project of two movies with sound one after the other
// (a seam between them), a shape, a title and a rolling number, shown in a column shorter than
// its sections so that it has somewhere to scroll; every selection that shows pickers, spin
// boxes, sliders or number fields; and which of those a wheel turn could change.
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "model/edits/TextOverlayEdits.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavlen::testing {

class InspectorWheelProject {
public:
    // The column `height` points tall in a window of its own, shown.
    explicit InspectorWheelProject(int height) {
        ensureApplication();
        project = projectWithoutPreview();
        MediaInfo info;
        info.displaySize = {1920, 1080};
        info.duration = 75;
        info.hasAudio = true;
        const auto movie = [&](const char* url, double start, double length) {
            EditClip clip;
            clip.sourceURL = url;
            clip.timelineStart = start;
            clip.sourceDuration = length;
            clip.info = info;
            return clip;
        };
        a = movie("file:///media/Harbour at dawn.mov", 0, 10);
        b = movie("file:///media/Market.mov", 10, 3);
        // A cross dissolve at the seam, so the seam shows its length slider.
        a.transitionAfter = ClipTransition::crossFade;
        text = TextOverlayEdits::newText(0);
        text.text = "Summer";
        number = TextOverlayEdits::newNumberRoll(0);
        shape = ShapeAnnotation(platform::Uuid::random(), ShapeKind::rectangle, 0, 2, SubtitleColor::yellow, 6, 0.5,
                                0.5, 0.3, 0.2, 0);
        project->mutate([&](TimelineState& s) {
            s.mainClips = {a, b};
            s.shapes = {shape};
            TextOverlayEdits::appendTextOverlayOnNewRow(s, text);
            TextOverlayEdits::appendTextOverlayOnNewRow(s, number);
        });
        project->removeAllUndoActions();
        window = std::make_unique<QWidget>();
        window->resize(VideoEditInspectorView::idealWidth, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new VideoEditInspectorView(*project, project->clock(), &project->clock().whilePaused(), [] {},
                                          window.get());
        layout->addWidget(view);
    }

    int undoSteps() const { return static_cast<int>(project->history().undoDepth()); }
    QScrollBar* bar() const { return view->scrollArea()->verticalScrollBar(); }

    std::vector<std::pair<const char*, std::function<void()>>> selections() {
        return {
            {"a video clip before another", [&] { project->selectClips({a.id}); }},
            {"two clips", [&] { project->selectClips({a.id, b.id}); }},
            {"a seam", [&] { project->selectTransitionSeam(a.id); }},
            {"a text", [&] { project->selectTextOverlays({text.id}); }},
            {"a rolling number", [&] { project->selectTextOverlays({number.id}); }},
            {"a shape", [&] { project->selectShapes({shape.id}); }},
        };
    }

    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QWidget> window;
    VideoEditInspectorView* view = nullptr;
    EditClip a, b;
    TextOverlay text, number;
    ShapeAnnotation shape;
};

// A picker, spin box or slider (a scroll bar only scrolls).
inline bool isWheelPicker(const QWidget* w) {
    const bool slider = qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) || slider;
}

// The controls of `section` a wheel turn could change, shown and enabled: its pickers, spin
// boxes and sliders, and, when asked, its number fields.
inline std::vector<QWidget*> wheelControls(QWidget& section, bool withNumberFields = false) {
    std::vector<QWidget*> found;
    for (QWidget* w : section.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&section) || !w->isEnabled()) continue;
        if (isWheelPicker(w) || (withNumberFields && qobject_cast<ScrubbableNumberField*>(w))) found.push_back(w);
    }
    return found;
}

// The control's class, a picker's choice and the nearest named parent, for a failure message.
inline std::string describeControl(const QWidget* w) {
    std::string what = w->metaObject()->className();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) what += " \"" + c->currentText().toStdString() + "\"";
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) return what + " in " + p->objectName().toStdString();
    return what;
}

}  // namespace tavlen::testing
