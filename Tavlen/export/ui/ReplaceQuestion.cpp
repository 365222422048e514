#include "Tavlen/export/ui/ReplaceQuestion.h"

#include "model/project/Localized.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavlen {

bool askToReplace(QWidget* parent, const QString& title, const QString& message) {
    // The question heads the box, as an alert's title does: a window manager's title bar cuts
    // a narrow box's title down to a few letters ("Repla... files?").
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(message);
    QPushButton* replace = box.addButton(QString::fromStdString(localized("Replace")), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QString::fromStdString(localized("Cancel")), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}

}  // namespace tavlen
