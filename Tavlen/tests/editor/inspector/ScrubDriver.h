#pragma once
// An inspector number field driven as a person drives it. A scrub as the pointer makes one: a
// press, moves after the hold delay, then a release (or Escape), timed on a clock of its own;
// the field's clock and button state are given back afterwards. A typed value: a click turns
// the box into a text field, the text goes in, Return commits.
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace tavlen::testing {

struct ScrubOptions {
    int moves = 10;
    bool cancel = false;  // Escape instead of the release
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    std::function<void()> whileHeld;  // after the last move, before the release
};

// Moves `pixels` points to the right in equal moves.
inline void scrubField(InspectorScrubbableNumberField* f, double pixels, const ScrubOptions& options = {}) {
    ScrubbableNumberField* box = f->field();
    double now = 0;
    box->setClock([&] { return now; });
    bool down = false;
    box->setLeftButtonState([&] { return down; });
    auto send = [&](QEvent::Type kind, double px) {
        down = kind != QEvent::MouseButtonRelease;
        const QPointF local(px, 5);
        QMouseEvent e(kind, local, box->mapTo(box->window(), local), box->mapToGlobal(local), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, options.keys);
        QApplication::sendEvent(box, &e);
    };
    send(QEvent::MouseButtonPress, 0);
    for (int step = 1; step <= options.moves; ++step) {
        now = 0.2 + step * 0.01;
        send(QEvent::MouseMove, step * pixels / options.moves);
    }
    if (options.whileHeld) options.whileHeld();
    now = 0.5;
    if (options.cancel) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
        down = false;
    } else {
        send(QEvent::MouseButtonRelease, pixels);
    }
    // The field's own clock and button state again: the locals above go out of scope.
    box->setClock([] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); });
    box->setLeftButtonState([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); });
}

inline void typeIntoField(InspectorScrubbableNumberField* f, const QString& text) {
    ScrubbableNumberField* box = f->field();
    for (QEvent::Type kind : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const QPointF at(5, 5);
        const bool down = kind == QEvent::MouseButtonPress;
        QMouseEvent e(kind, at, box->mapTo(box->window(), at), box->mapToGlobal(at), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(box, &e);
    }
    ASSERT_TRUE(box->isEditing());
    // Key by key over the selected number, as a person types it.
    box->selectAll();
    for (const QChar c : text) {
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &typed);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(box, &enter);
}

}  // namespace tavlen::testing
