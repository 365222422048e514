// orvik: the desktop application. The application shell comes later; for now it shows
// the empty main window and quits when it is closed.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavlen");
    QApplication::setApplicationName("Orvik");
    QMainWindow window;
    window.setObjectName("main");
    window.setWindowTitle("Orvik");
    window.resize(1180, 760);
    window.show();
    // ORVIK_QUIT_AFTER_MS lets scripts check that the window comes up and the app quits cleanly.
    if (const char* ms = std::getenv("ORVIK_QUIT_AFTER_MS")) {
        QTimer::singleShot(std::atoi(ms), &app, &QApplication::quit);
    }
    return app.exec();
}
