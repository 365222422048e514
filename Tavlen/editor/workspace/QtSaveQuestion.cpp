/*
 * Puts a warning with caller-supplied buttons to the user, blocks until it is answered, and
 * returns the index of the chosen button in the caller's list.
 */
#include "Tavlen/editor/workspace/QtSaveQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavlen {

int QtSaveQuestion::ask(const std::string& message, const std::string& informativeText,
                        const std::vector<std::string>& buttons) {
    QMessageBox box(parent_);
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informativeText));
    std::vector<QPushButton*> added;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The first button is the default, the last one cancels.
        auto role = i == 0 ? QMessageBox::AcceptRole
                           : (i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::DestructiveRole);
        added.push_back(box.addButton(QString::fromStdString(buttons[i]), role));
    }
    if (!added.empty()) {
        // Enter picks the first button, and Escape counts as a click on the last. With a single
        // button both are the same one.
        box.setDefaultButton(added.front());
        box.setEscapeButton(added.back());
    }
    box.exec();
    // Compared by pointer because the platform may arrange buttons by role, so their place on
    // screen says nothing about the index.
    for (std::size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i]) return static_cast<int>(i);
    // Reached with an empty list, where the box supplies its own button, which matches none in
    // added.
    return -1;
}

}  // namespace tavlen
