#pragma once
// One project's card in the cloud tasks panel: a header naming the project with its counts and,
// below it, the project's task rows (or a note that it has none). The current project's card is
// always open; another project's card folds its rows in and out when its header is clicked and,
// open, offers to bring that project to the front. Which project a card stands for, its title,
// its caption and its open button are decided anew at every drawing from the open projects: a
// project closed meanwhile shows its owner's title, "Project closed" and no button.
#include "Tavlen/cloud/tasks/CloudTaskGrouping.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskViewServices.h"

#include <QFrame>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlen {

class CloudTaskRow;
class ElidedLabel;
class VideoEditProject;

class CloudTaskProjectCard : public QFrame {
    Q_OBJECT
public:
    // `onOpen` runs before the card brings its project to the front (the panel closes itself).
    CloudTaskProjectCard(CloudTaskGroup group, bool isCurrent, const CloudTaskViewServices& services,
                         std::function<void()> onOpen, QWidget* parent = nullptr);

    const CloudTaskGroup& group() const { return group_; }
    // A new group of the same project (the activity published a new grouping): drawn again.
    void setGroup(CloudTaskGroup group);
    bool isCurrent() const { return isCurrent_; }
    bool isExpanded() const { return isExpanded_; }
    // The header's action on another project's card.
    void toggleExpanded();

    // The open project whose document generation is the group's, primary first; null when closed.
    VideoEditProject* openProject() const;
    // The open button's action: looks the project up again; when it is still open, onOpen and
    // then the project to the front; otherwise nothing.
    void openThisProject();

    // Draws the card again from the group, the activity's lists and the open projects.
    void redraw();

    // What a test reads.
    QAbstractButton* header() const { return header_; }
    QString title() const;
    QLabel* statusCaption() const { return caption_; }
    QLabel* attentionLabel() const { return attention_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* openButton() const { return open_; }
    QLabel* emptyNote() const { return empty_; }
    QLabel* chevron() const { return chevron_; }
    std::vector<CloudTaskRow*> rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void redrawRows(bool shown);

    CloudTaskGroup group_;
    const bool isCurrent_;
    CloudTaskViewServices services_;
    std::function<void()> onOpen_;
    bool isExpanded_ = false;
    bool drawn_ = false;

    QLabel* currentLabel_ = nullptr;
    QAbstractButton* header_ = nullptr;
    QLabel* chevron_ = nullptr;
    ElidedLabel* title_;
    QLabel* caption_ = nullptr;
    QWidget* attentionBox_;
    QLabel* attentionIcon_;
    QLabel* attention_;
    QLabel* count_;
    QPushButton* open_ = nullptr;
    QWidget* rowsBox_;
    QVBoxLayout* rowsColumn_;
    QLabel* empty_;
    // The rows on screen, by the task object they show, so that a row keeps its open details
    // box across drawings.
    std::map<const void*, CloudTaskRow*> rowsByTask_;
    std::vector<CloudTaskRow*> rowsInOrder_;
};

}  // namespace tavlen
