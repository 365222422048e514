#pragma once
// Scrolling the inspector never edits: a wheel turned over one of its pickers, spin boxes or
// sliders scrolls the column unless that control has focus (a click or Tab gives it), and the
// wheel no longer gives them focus on its way. The guard watches every widget under its root,
// those the sections add later included.
#include <QObject>

class QWidget;

namespace tavlen {

class InspectorWheelGuard final : public QObject {
public:
    // Guards `root` and everything under it, for as long as root lives.
    static void install(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit InspectorWheelGuard(QWidget* root);
    void watch(QObject* object);

    QWidget* root_;
};

}  // namespace tavlen
