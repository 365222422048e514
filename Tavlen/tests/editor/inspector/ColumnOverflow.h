#pragma once
// What of the inspector column's current content reaches past its right edge (the column
// scrolls only downwards): the content itself when it is wider than the column, with the
// innermost shown parts that hold it open, and every shown widget whose right edge lies past
// the column's. Empty when everything fits. And what is cut inside it: a one-line text or a
// button narrower than its text, a wrapping text shorter than its lines.
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "model/project/Localized.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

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

inline std::string cutTexts(VideoEditInspectorView& view) {
    std::string found;
    QWidget* content = view.scrollArea()->widget();
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(content) || w->width() <= 0) continue;
        QString what;
        int needs = 0, has = w->width();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || !l->pixmap().isNull()) continue;
            if (l->wordWrap()) {
                needs = l->heightForWidth(l->width());
                has = l->height();
            } else {
                needs = l->sizeHint().width();
            }
            what = "QLabel \"" + l->text() + "\"";
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            needs = b->sizeHint().width();
            what = QString(b->metaObject()->className()) + " \"" + b->text() + "\"";
        } else {
            continue;
        }
        if (has + 1 >= needs) continue;
        found += what.toStdString() + " has " + std::to_string(has) + " of " + std::to_string(needs) + "; ";
    }
    return found;
}

// The interface texts of `language` ("en", "es", "zh-Hans") from the source tree's tables.
inline void useInterfaceLanguage(const std::string& language, const std::string& sourceDir) {
    nlohmann::json texts = nlohmann::json::object();
    if (language != "en")
        texts = nlohmann::json::parse(std::ifstream(sourceDir + "/resources/translations/" + language + ".json"));
    setLocalizedLookup([texts](std::string_view english) {
        const auto it = texts.find(std::string(english));
        return it != texts.end() && it->is_string() ? it->get<std::string>() : std::string(english);
    });
}

}  // namespace tavlen::testing
