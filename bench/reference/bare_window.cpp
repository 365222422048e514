// The start-up benchmark's reference: a bare Qt widgets program showing a main window of the
// application's size and quitting after its first paint. It links Qt Widgets alone, so that it
// loads what any Qt widgets program loads and nothing of the application's.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

namespace {

class BareWindow : public QMainWindow {
protected:
    bool event(QEvent* e) override {
        const bool handled = QMainWindow::event(e);
        if (e->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return handled;
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(1180, 760);
    window.show();
    return QApplication::exec();
}
