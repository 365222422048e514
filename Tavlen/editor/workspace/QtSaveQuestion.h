/*
 * Asks a question in a modal message box and reports the answer as a button index, or -1 for none.
 */
#pragma once
// SaveQuestion as a QMessageBox.
#include "Tavlen/editor/workspace/SaveQuestion.h"

class QWidget;

namespace tavlen {

class QtSaveQuestion : public SaveQuestion {
public:
    explicit QtSaveQuestion(QWidget* parent = nullptr) : parent_(parent) {}
    int ask(const std::string& message, const std::string& informativeText,
            const std::vector<std::string>& buttons) override;

private:
    // Not deleted here; must outlive a running ask().
    QWidget* parent_;
};

}  // namespace tavlen
