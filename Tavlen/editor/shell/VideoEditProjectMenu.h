#pragma once
// The project's menu in the editor's window toolbar: its name with a dot while there are unsaved
// changes, and New Project, Open Project…, Open Recent, Save, Save As… and Show in Folder.
#include <QToolButton>

#include <filesystem>
#include <vector>

namespace tavlen {

class VideoEditProject;

class VideoEditProjectMenu : public QToolButton {
    Q_OBJECT
public:
    explicit VideoEditProjectMenu(VideoEditProject& project, QWidget* parent = nullptr);
    // Reads the recent projects (when shown and whenever the document changes).
    void loadRecents();
    const std::vector<std::filesystem::path>& recents() const { return recents_; }
    void refresh();
    void retranslate() { refresh(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QSize sizeHint() const override;

private:
    void buildMenu();

    VideoEditProject& project_;
    std::vector<std::filesystem::path> recents_;
};

}  // namespace tavlen
