#pragma once
// A view that an area above the editor puts in the window toolbar (the AI activity banner). It
// takes room only while it has something to show, and says when that changes, so that the
// toolbar can give the room back to the project menu.
#include <QWidget>

namespace tavlen {

class WorkbenchActivityView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool isActive() const = 0;
    // Re-reads its interface texts after a change of the interface language.
    virtual void retranslate() {}

signals:
    void activeChanged();
};

}  // namespace tavlen
