#pragma once
// One line of controls that tells where a queue writes its finished files (next to each source,
// or one chosen folder) and changes it. The choice lives in the queue for the run only.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tavlen {

class EncodeQueue;
class ElidedLabel;

class OutputLocationPicker : public QWidget {
    Q_OBJECT

public:
    explicit OutputLocationPicker(EncodeQueue& queue, QWidget* parent = nullptr);

    // The modal folder panel (chooseFolder); tests hand in their own choice.
    using FolderPanel = std::function<std::optional<std::filesystem::path>()>;
    void setFolderPanel(FolderPanel panel) { panel_ = std::move(panel); }

    void choose();
    void reset();

    ElidedLabel* folderLabel() const { return folder_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* resetButton() const { return reset_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    EncodeQueue& queue_;
    FolderPanel panel_;
    QLabel* saveTo_ = nullptr;
    ElidedLabel* folder_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* reset_ = nullptr;
};

}  // namespace tavlen
