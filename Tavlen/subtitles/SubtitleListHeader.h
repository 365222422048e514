#pragma once
// The top of the subtitle list panel and its empty state. The header names the panel, counts
// the lines, opens the subtitle generator and closes the panel; while lines exist it adds the
// line commands (add at the playhead, delete, split, merge), the eyes of the two tracks, the
// reset of the translation's placement, the follow-playback switch, the look row and a warning
// when every track is hidden. The empty state offers a subtitle file or a first line typed by
// hand. Both only show the panel's values and call its commands.
#include <QWidget>

#include <string_view>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tavlen {

class VideoEditSubtitlePanel;

class SubtitleListHeader : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleListHeader(VideoEditSubtitlePanel& panel, QWidget* parent = nullptr);

    // Every symbol, enabled state and count from the project as it is now.
    void refresh();
    void retranslate();
    // The look row under the toolbar; the header takes it.
    void setLookRow(QWidget* row);

    QToolButton* generatorButton() const { return generator_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* splitButton() const { return split_; }
    QToolButton* mergeButton() const { return merge_; }
    QToolButton* originalEye() const { return originalEye_; }
    QToolButton* translationEye() const { return translationEye_; }
    QToolButton* resetPlacement() const { return reset_; }
    QToolButton* followButton() const { return follow_; }
    QLabel* countLabel() const { return count_; }
    QLabel* warning() const { return warning_; }
    QWidget* toolbar() const { return toolbar_; }

private:
    QToolButton* button(std::string_view symbol, const char* help, const char* name);
    void setSymbol(QToolButton* b, std::string_view symbol);

    VideoEditSubtitlePanel& panel_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* generator_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* split_ = nullptr;
    QToolButton* merge_ = nullptr;
    QToolButton* originalEye_ = nullptr;
    QToolButton* translationEye_ = nullptr;
    QToolButton* reset_ = nullptr;
    QToolButton* follow_ = nullptr;
    QVBoxLayout* lookPlace_ = nullptr;
    QWidget* lookRow_ = nullptr;
    QLabel* warning_ = nullptr;
};

class SubtitleListEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleListEmptyState(VideoEditSubtitlePanel& panel, QWidget* parent = nullptr);

    void refresh();
    void retranslate();
    QPushButton* addFileButton() const { return addFile_; }
    QPushButton* writeLineButton() const { return writeLine_; }

private:
    VideoEditSubtitlePanel& panel_;
    QLabel* message_ = nullptr;
    QPushButton* addFile_ = nullptr;
    QPushButton* writeLine_ = nullptr;
};

}  // namespace tavlen
