#pragma once
// What a fresh, empty, untitled project shows instead of the editing area: an invitation to drop
// or add media, a button that opens an existing project, and a grid of up to twelve recent
// projects (newest first). Recent projects are read when the screen is shown, not on every paint.
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QMenu;

namespace tavlen {

class VideoEditProject;

// The card of one recent project: its name, the date it was last changed and its folder.
class RecentProjectCard : public QPushButton {
    Q_OBJECT
public:
    RecentProjectCard(std::filesystem::path url, std::function<void()> open, QWidget* parent = nullptr);
    // "<short date> <short time> · <folder>", or the folder alone without a date.
    static QString secondLine(const std::filesystem::path& url);
    const std::filesystem::path& url() const { return url_; }
    // Where the name and, under it, the second line are drawn: right of the film symbol.
    QRectF nameRect() const;
    QRectF captionRect() const;
    // Where the film symbol is drawn, left of the name.
    QRectF iconRect() const;
    // The card's context menu: "Show in Folder", which shows the file selected in the file manager.
    QMenu* makeContextMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::filesystem::path url_;
};

class VideoEditStartScreen : public QWidget {
    Q_OBJECT
public:
    explicit VideoEditStartScreen(VideoEditProject& project, QWidget* parent = nullptr);

    // Grid columns for a width: as many 190-point columns (12 apart) as fit, at most three.
    static int columnCount(double width);
    void loadRecents();
    const std::vector<std::filesystem::path>& recents() const { return recents_; }
    QPushButton* addMediaButton() const { return addMedia_; }
    QPushButton* openProjectButton() const { return openProject_; }
    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addMedia();
    void layoutCards();

    VideoEditProject& project_;
    std::vector<std::filesystem::path> recents_;
    QLabel* invitation_ = nullptr;
    QPushButton* addMedia_ = nullptr;
    QPushButton* openProject_ = nullptr;
    QWidget* recentBlock_ = nullptr;
    QLabel* recentHeading_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QWidget* viewport_ = nullptr;
    // The window whose Ctrl+O this screen takes while it is shown.
    QPointer<QWidget> keyWindow_;
    std::vector<RecentProjectCard*> cards_;
    int columns_ = 0;
};

// Opens a recent project from the start screen or the project menu: beside a project that an AI
// client touched in the last 300 s (in its own window), else into this project.
void openRecentProject(VideoEditProject& project, const std::filesystem::path& url);

}  // namespace tavlen
