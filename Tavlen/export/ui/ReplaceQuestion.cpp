#include "Tavlen/export/ui/ReplaceQuestion.h"

#include "model/project/Localized.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavlen {

bool askToReplace(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton(QString::fromStdString(localized("Replace")), QMessageBox::DestructiveRole);
    box.addButton(QString::fromStdString(localized("Cancel")), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == replace;
}

}  // namespace tavlen
