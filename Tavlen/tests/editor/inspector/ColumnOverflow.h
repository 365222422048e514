#pragma once
// What of the inspector column's current content reaches past its right edge (the column
// scrolls only downwards): the content itself when it is wider than the column, with the
// innermost shown parts that hold it open, and every shown widget whose right edge lies past
// the column's. Empty when everything fits.
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>

#include <string>

namespace tavlen::testing {

inline std::string columnOverflow(VideoEditInspectorView& view) {
    QWidget* viewport = view.scrollArea()->viewport();
    const int right = viewport->width();
    std::string found;
    QWidget* content = view.scrollArea()->widget();
    if (content->width() > right) {
        found += "content " + std::to_string(content->width()) + " > " + std::to_string(right) + "; ";
        // What holds it open: the innermost shown parts whose least width is the column's or more.
        for (QWidget* w : content->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(content) || w->minimumSizeHint().width() < right - 28) continue;
            bool inner = true;
            for (QWidget* c : w->findChildren<QWidget*>())
                inner = inner && !(c->isVisibleTo(content) && c->minimumSizeHint().width() >= right - 28);
            if (!inner) continue;
            QString what = w->metaObject()->className();
            if (!w->objectName().isEmpty()) what += " #" + w->objectName();
            found += what.toStdString() + " needs " + std::to_string(w->minimumSizeHint().width()) + "; ";
            if (w->layout())
                for (int i = 0; i < w->layout()->count(); ++i)
                    if (QLayout* l = w->layout()->itemAt(i)->layout())
                        found += "[row " + std::to_string(l->minimumSize().width()) + "] ";
        }
    }
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(content) || w->width() <= 0) continue;
        const int edge = w->mapTo(viewport, QPoint(w->width(), 0)).x();
        if (edge <= right) continue;
        QString what = w->metaObject()->className();
        if (auto* l = qobject_cast<QLabel*>(w)) what += " \"" + l->text() + "\"";
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) what += " \"" + b->text() + "\"";
        if (!w->objectName().isEmpty()) what += " #" + w->objectName();
        found += what.toStdString() + " reaches " + std::to_string(edge) + "; ";
    }
    return found;
}

}  // namespace tavlen::testing
