#pragma once
// The preview's media menu: what the preview picture is made from, optimized media or the
// original files, with a busy mark while optimized media is prepared in the background and a
// warning when some files could not be optimized (the menu names them). It only shows the
// coordinator's state and sets the application's preview mode; it keeps no state of its own.
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace tavlen {

class BusyMark;
class OptimizedMediaCoordinator;

class OptimizedMediaMenu : public QWidget {
    Q_OBJECT
public:
    explicit OptimizedMediaMenu(OptimizedMediaCoordinator& coordinator, QWidget* parent = nullptr);

    QToolButton& button() const { return *button_; }
    QMenu& menu() const { return *menu_; }
    QWidget& busyMark() const;
    QWidget& warning() const;

    // Follows the coordinator's mode, pending work and failed files.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildMenu();

    OptimizedMediaCoordinator& coordinator_;
    QToolButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
    BusyMark* busy_ = nullptr;
    QLabel* warning_ = nullptr;
};

}  // namespace tavlen
