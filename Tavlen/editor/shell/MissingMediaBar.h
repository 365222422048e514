#pragma once
// The orange bar over the editor while media files of the project cannot be found, with a
// "Relink…" menu of the missing files. It hides itself while nothing is missing.
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace tavlen {

class VideoEditProject;

class MissingMediaBar : public QWidget {
    Q_OBJECT
public:
    explicit MissingMediaBar(VideoEditProject& project, QWidget* parent = nullptr);
    // "“clip.mov” could not be found." for one file, "3 media files could not be found." else.
    static std::string message(const std::vector<std::string>& missing);
    QString messageText() const;
    QToolButton* relinkButton() const { return relink_; }
    QLabel* messageLabel() const { return label_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elideMessage();

    VideoEditProject& project_;
    QLabel* icon_ = nullptr;
    QLabel* label_ = nullptr;
    QToolButton* relink_ = nullptr;
};

}  // namespace tavlen
