#include "Tavlen/tools/queueviews/FileDropToolView.h"

#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>

namespace tavlen {

FileDropToolView::FileDropToolView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

QPushButton* FileDropToolView::helpButton(QWidget* parent, const char* objectName, std::string help,
                                          std::optional<HelpShortcut> shortcut) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    instantHelp(b, std::move(help), std::move(shortcut));
    return b;
}

void FileDropToolView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retranslate();
}

void FileDropToolView::dragEnterEvent(QDragEnterEvent* event) {
    // On X11 the files live in the dragging program, which may quit as soon as it has sent the
    // drop: they are read while it still answers.
    enteredFiles_ = readFileURLs(*event->mimeData());
    if (!enteredFiles_.empty()) acceptAsCopy(*event);
}

void FileDropToolView::dragLeaveEvent(QDragLeaveEvent* event) {
    enteredFiles_.clear();
    QWidget::dragLeaveEvent(event);
}

void FileDropToolView::dragMoveEvent(QDragMoveEvent* event) {
    if (!enteredFiles_.empty()) acceptAsCopy(*event);
    else event->ignore();
}

void FileDropToolView::dropEvent(QDropEvent* event) {
    acceptAsCopy(*event);
    // The files arrive after the drop event has returned; the view may be gone by then.
    QPointer<FileDropToolView> self(this);
    std::vector<std::filesystem::path> entered = std::move(enteredFiles_);
    enteredFiles_.clear();
    loadDroppedURLs(*event->mimeData(), std::move(entered), [self](std::vector<std::filesystem::path> files) {
        if (self) self->filesDropped(std::move(files));
    });
}

}  // namespace tavlen
