#pragma once

#include "Tavlen/media/tooltips/HelpShortcut.h"

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace tavlen {

// The frame the file tools share: files dropped anywhere on the view are handed to the tool
// once the drop event has returned, and a change of language retranslates it.
class FileDropToolView : public QWidget {
    Q_OBJECT
public:
    explicit FileDropToolView(QWidget* parent = nullptr);

protected:
    virtual void filesDropped(std::vector<std::filesystem::path> files) = 0;
    virtual void retranslate() = 0;

    // A button with the instant help `help` (and its shortcut).
    static QPushButton* helpButton(QWidget* parent, const char* objectName, std::string help,
                                   std::optional<HelpShortcut> shortcut = std::nullopt);

    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::vector<std::filesystem::path> enteredFiles_;  // the files of the drag now over the view
};

}  // namespace tavlen
