#pragma once
// The batch-convert tool of the main window: the list of subtitle files (a drop target), the
// add and clear buttons, the target format and output folder, and Convert. Everything it shows
// lives in the shared model, so the view can be made again without losing the list.
#include "Tavlen/tools/queueviews/FileDropToolView.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tavlen {

class BatchConvertModel;
class ElidedLabel;

class BatchConvertView : public FileDropToolView {
    Q_OBJECT

public:
    struct Services {
        BatchConvertModel* model = nullptr;  // default: the application's one model
        // The open panels; each calls back with what the user confirmed. Defaults: window-modal
        // file dialogs that leave the rest of the application running.
        std::function<void(QWidget*, std::function<void(std::vector<std::filesystem::path>)>)> pickFiles;
        std::function<void(QWidget*, std::function<void(std::optional<std::filesystem::path>)>)> pickFolder;
    };

    explicit BatchConvertView(QWidget* parent = nullptr) : BatchConvertView(Services{}, parent) {}
    explicit BatchConvertView(Services services, QWidget* parent = nullptr);

    BatchConvertModel& model() const { return *model_; }
    // Adds the dropped files that have a subtitle extension, in order.
    void addDropped(const std::vector<std::filesystem::path>& files);
    void pickFiles();
    void pickFolder();

    QListWidget* list() const { return list_; }
    QLabel* emptyPrompt() const { return empty_; }
    QPushButton* addFilesButton() const { return addFiles_; }
    QPushButton* clearButton() const { return clear_; }
    QComboBox* targetPicker() const { return target_; }
    QPushButton* outputFolderButton() const { return folder_; }
    ElidedLabel* folderLabel() const { return folderName_; }
    QPushButton* convertButton() const { return convert_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshRows();
    void refreshControls();
    void retranslate() override;
    void filesDropped(std::vector<std::filesystem::path> files) override;
    void removeSelected();

    BatchConvertModel* model_;
    std::function<void(QWidget*, std::function<void(std::vector<std::filesystem::path>)>)> pickFiles_;
    std::function<void(QWidget*, std::function<void(std::optional<std::filesystem::path>)>)> pickFolder_;

    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* addFiles_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* targetTitle_ = nullptr;
    QComboBox* target_ = nullptr;
    QPushButton* folder_ = nullptr;
    ElidedLabel* folderName_ = nullptr;
    QPushButton* convert_ = nullptr;
};

}  // namespace tavlen
