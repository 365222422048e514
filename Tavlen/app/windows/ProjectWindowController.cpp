#include "Tavlen/app/windows/ProjectWindowController.h"

#include "Tavlen/app/interface/AppLanguageModifier.h"
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "platform/text/Elided.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tavlen {

ProjectWindowController::ProjectWindowController(VideoEditProject& project, OpenProjects::ClosedCallback onClosed,
                                                 OpenProjects& registry)
    : project_(project), onClosed_(std::move(onClosed)), registry_(registry) {
    setObjectName("projectWindow-" + QString::fromStdString(registry_.shortID(project_)));
    setAttribute(Qt::WA_DeleteOnClose);
    // The editor view of this project is hosted here.
    editorPlace_ = new QWidget(this);
    editorPlace_->setObjectName("editorPlace");
    new QVBoxLayout(editorPlace_);
    // The least size is the content's: the menu bar and the toolbar come on top of it, and the
    // window's own least size follows from its layout.
    editorPlace_->setMinimumSize(900, 580);
    setCentralWidget(editorPlace_);
    resize(1180, 760);
    followAppLanguage(this);
    followAppTheme(this);
    updateTitle();
    connect(&project_, &VideoEditProject::documentURLChanged, this, &ProjectWindowController::updateTitle);
}

void ProjectWindowController::updateTitle() {
    // A file name holds at most 255 bytes; the bound keeps any other name from being laid out whole.
    setWindowTitle(QString::fromStdString(platform::text::middleElided(project_.displayName(), 255)));
}

QPoint ProjectWindowController::show(bool activate, QPoint cascadeFrom) {
    QPoint topLeft = cascadeFrom;
    if (cascadeFrom == QPoint(0, 0)) {
        // The first project window of the run is centred; later ones step down and right.
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 1920, 1080);
        topLeft = screen.center() - QPoint(width() / 2, height() / 2);
    } else {
        topLeft += QPoint(22, 22);
    }
    move(topLeft);
    QMainWindow::show();
    if (activate) {
        raise();
        activateWindow();
    } else {
        lower();
    }
    return topLeft;
}

void ProjectWindowController::closeWithoutAsking() {
    closing_ = true;
    close();
}

void ProjectWindowController::closeKeepingProject() {
    closing_ = true;
    keepsProject_ = true;
    close();
}

void ProjectWindowController::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        if (registry_.hasRecentAIEdits(project_)) {
            // The AI client goes on working on the project without a window.
            keepsProject_ = true;
        } else if (!project_.confirmClose()) {
            event->ignore();
            return;
        }
    }
    event->accept();
    if (!closedReported_) {
        closedReported_ = true;
        if (onClosed_) onClosed_(project_, keepsProject_);
    }
}

void ProjectWindowController::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        registry_.projectWindowBecameKey(project_);
    } else {
        registry_.projectWindowResignedKey(project_);
    }
}

}  // namespace tavlen
