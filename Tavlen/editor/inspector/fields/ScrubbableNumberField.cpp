#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"

#include "Tavlen/media/perf/PerfCounters.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavlen {

ScrubbableNumberField::ScrubbableNumberField(QWidget* parent) : QLineEdit(parent), poll_(new QTimer(this)) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::SizeHorCursor);
    formatter_.locale = locale();
    clock_ = [] {
        static QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.nsecsElapsed() / 1e9;
    };
    leftButtonDown_ = [] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); };
    // While a press is tracked: a release that never arrived (the button is up) or a window
    // that went away ends it as interrupted.
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (!leftButtonDown_()) {
            endTracking(gesture_.interrupt());
            return;
        }
        interruptIfLost();
    });
}

bool ScrubbableNumberField::fastKeysHeld(Qt::KeyboardModifiers keys) {
    return keys.testFlag(Qt::AltModifier);
}

void ScrubbableNumberField::setRange(double minValue, double maxValue) {
    range_.minValue = minValue;
    range_.maxValue = std::max(minValue, maxValue);
}

void ScrubbableNumberField::setFractionDigits(int digits) {
    range_.fractionDigits = std::max(0, digits);
    formatter_.maximumFractionDigits = range_.fractionDigits;
}

void ScrubbableNumberField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() != QEvent::LocaleChange) return;
    formatter_.locale = locale();
    if (!editing_ && !scrubbing_) showText(currentValue_);
}

void ScrubbableNumberField::showText(double value) {
    const QString text = formatter_.string(value);
    if (!text.isEmpty() || !std::isfinite(value)) QLineEdit::setText(text);
}

void ScrubbableNumberField::showValue(double value) {
    // The update of the hosted field, counted under the name of the bridge that hosts it.
    PerfCounters::countUpdate("ScrubbableNumberFieldRepresentable");
    // Only what the person typed is kept from the model: a field that holds focus with nothing
    // typed (a wheel step written, a click) follows an undo, a redo or an AI edit.
    if (scrubbing_ || isTypedInto()) return;
    const QString before = text();
    currentValue_ = value;
    showText(value);
    // Still to be typed over, as after the click.
    if (editing_ && text() != before) selectAll();
}

bool ScrubbableNumberField::isTypedInto() const { return editing_ && isModified(); }

void ScrubbableNumberField::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || editing_ || event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    if (!window() || !window()->isVisible()) return;
    gesture_.press(clock_(), event->scenePosition().x(), currentValue_);
    // Escape must reach the field while it tracks, though it refuses focus.
    grabKeyboard();
    poll_->start();
    activeWatch_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { interruptIfLost(); });
    event->accept();
}

void ScrubbableNumberField::interruptIfLost() {
    if (!gesture_.isTracking()) return;
    const bool lost = !window() || !window()->isVisible() ||
                      QGuiApplication::applicationState() == Qt::ApplicationInactive ||
                      QGuiApplication::applicationState() == Qt::ApplicationHidden ||
                      QGuiApplication::applicationState() == Qt::ApplicationSuspended;
    if (lost) endTracking(gesture_.interrupt());
}

void ScrubbableNumberField::mouseMoveEvent(QMouseEvent* event) {
    if (!gesture_.isTracking()) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const bool option = fastKeysHeld(event->modifiers()), shift = event->modifiers() & Qt::ShiftModifier;
    const ScrubGesture::Step step = gesture_.drag(clock_(), event->scenePosition().x(), option, shift, range_);
    if (step.began) {
        scrubbing_ = true;
        if (onScrubBegin) onScrubBegin();
    }
    apply(step);
}

void ScrubbableNumberField::apply(const ScrubGesture::Step& step) {
    if (!step.value) return;
    currentValue_ = *step.value;
    showText(currentValue_);
    if (onScrubChanged) onScrubChanged(currentValue_);
}

void ScrubbableNumberField::mouseReleaseEvent(QMouseEvent* event) {
    if (!gesture_.isTracking()) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const bool option = fastKeysHeld(event->modifiers()), shift = event->modifiers() & Qt::ShiftModifier;
    ScrubGesture::Step step;
    const ScrubGesture::Outcome outcome = gesture_.release(event->scenePosition().x(), option, shift, range_, step);
    apply(step);
    endTracking(outcome);
}

void ScrubbableNumberField::endTracking(ScrubGesture::Outcome outcome) {
    poll_->stop();
    disconnect(activeWatch_);
    if (keyboardGrabber() == this) releaseKeyboard();
    scrubbing_ = false;
    switch (outcome) {
    case ScrubGesture::Outcome::click:
        beginEditing();
        break;
    case ScrubGesture::Outcome::finished:
        if (onScrubEnd) onScrubEnd();
        break;
    case ScrubGesture::Outcome::interruptedAfterScrub:
        currentValue_ = gesture_.startValue();
        showText(currentValue_);
        if (onScrubCancel) onScrubCancel();
        break;
    case ScrubGesture::Outcome::interruptedBeforeScrub:
        break;
    }
}

void ScrubbableNumberField::beginEditing() {
    editing_ = true;
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setFocus(Qt::MouseFocusReason);
    selectAll();
}

void ScrubbableNumberField::endEditing() {
    editing_ = false;
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::SizeHorCursor);
}

void ScrubbableNumberField::abandonEditing() {
    if (!editing_) return;
    endEditing();
    showText(currentValue_);
    clearFocus();
}

void ScrubbableNumberField::showEditedValue(double value) {
    if (!editing_) return;
    currentValue_ = value;
    showText(value);
    selectAll();
}

void ScrubbableNumberField::wheelEvent(QWheelEvent* event) {
    // Only a field being typed into takes the wheel; elsewhere it scrolls what holds the field.
    const int delta = event->angleDelta().y();
    if (!editing_ || !hasFocus() || !onWheelStep || delta == 0 || gesture_.isTracking()) {
        wheelNotches_.reset();
        event->ignore();
        return;
    }
    const int notches = wheelNotches_.take(delta);
    event->accept();
    if (notches == 0) return;
    const std::optional<double> typed = formatter_.number(text());
    const double from = typed ? std::min(std::max(*typed, range_.minValue), range_.maxValue) : currentValue_;
    onWheelStep(notches, from);
}

void ScrubbableNumberField::keyPressEvent(QKeyEvent* event) {
    if (gesture_.isTracking()) {
        // Escape abandons the press; every other key is swallowed while it lasts.
        if (event->key() == Qt::Key_Escape) endTracking(gesture_.interrupt());
        event->accept();
        return;
    }
    if (editing_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        clearFocus();
        if (editing_) {  // focus could not move: end the edit here
            commitText();
            endEditing();
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ScrubbableNumberField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu or another application taking the front leaves the edit open.
    if (!editing_ || event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    commitText();
    endEditing();
}

void ScrubbableNumberField::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    if (gesture_.isTracking()) endTracking(gesture_.interrupt());
}

void ScrubbableNumberField::commitText() {
    // Text the person did not type is the value already written: leaving writes nothing again.
    if (!isModified()) {
        showText(currentValue_);
        return;
    }
    const std::optional<double> typed = formatter_.number(text());
    if (!typed) {
        showText(currentValue_);
        return;
    }
    currentValue_ = std::min(std::max(*typed, range_.minValue), range_.maxValue);
    showText(currentValue_);
    if (onCommit) onCommit(currentValue_);
}

}  // namespace tavlen
