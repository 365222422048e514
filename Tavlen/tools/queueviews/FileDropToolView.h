#pragma once

#include <QWidget>

#include <filesystem>
#include <vector>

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

    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace tavlen
