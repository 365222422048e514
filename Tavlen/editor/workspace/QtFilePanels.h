/*
 * Shows each file question as a modal dialog over one parent widget; a cancel gives an empty
 * result.
 */
#pragma once
// FilePanels on QFileDialog.
#include "Tavlen/editor/workspace/FilePanels.h"

class QWidget;

namespace tavlen {

class QtFilePanels : public FilePanels {
public:
    explicit QtFilePanels(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::filesystem::path> chooseFileToOpen(const OpenRequest& request) override;
    std::optional<std::filesystem::path> chooseSaveDestination(const SaveRequest& request) override;
    std::vector<std::filesystem::path> chooseFilesToOpen(const OpenRequest& request, bool allowsMultiple) override;

private:
    // Not deleted here; it must outlive a running call, whose dialog is its child. Null gives a
    // parentless dialog.
    QWidget* parent_;
};

}  // namespace tavlen
