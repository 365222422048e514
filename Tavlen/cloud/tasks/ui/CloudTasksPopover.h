#pragma once
// The panel of the cloud tasks button: every cloud task of the application grouped by project,
// the window's own project first (its card always shown, also without tasks), then a card for
// each other project with tasks. A header gives the counts of all tasks and their credits. It
// follows every grouping the task activity publishes while it is open.
#include "Tavlen/cloud/tasks/CloudTaskGrouping.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskViewServices.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavlen {

class CloudTaskProjectCard;
class OpenProjects;
class VideoEditProject;

class CloudTasksPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kMaxHeight = 600;

    // `onClose` closes the panel (the close button, and opening a project from a card).
    CloudTasksPopover(VideoEditProject& project, const CloudTaskViewServices& services, std::function<void()> onClose,
                      QWidget* parent = nullptr);

    // The project's group of the grouping, or one made on the spot from the project with the
    // empty summary.
    static CloudTaskGroup currentGroup(const CloudTaskGrouping& grouping, const VideoEditProject& project,
                                       const OpenProjects* projects);
    // "3 in queue · 2 in progress" and " · 1 completed" when there is one.
    static std::string countsLine(const CloudTaskSummary& summary);
    // "Estimated 3.5 credits" while some active task is quoted, "Quote pending" while one is not,
    // joined by " · "; empty when neither holds.
    static std::string creditsLine(const CloudTaskSummary& summary);

    // Draws the panel again from the activity's grouping.
    void redraw();

    QSize sizeHint() const override;

    // What a test reads.
    CloudTaskProjectCard* currentCard() const { return current_; }
    std::vector<CloudTaskProjectCard*> otherCards() const { return othersInOrder_; }
    QLabel* badge() const { return badge_; }
    QLabel* countsLabel() const { return counts_; }
    QLabel* creditsLabel() const { return credits_; }
    QWidget* attentionLine() const { return attentionLine_; }
    QLabel* attentionLabel() const { return attention_; }
    QWidget* othersRow() const { return othersRow_; }
    QLabel* othersLabel() const { return othersTitle_; }
    QLabel* othersCountLabel() const { return othersCount_; }
    QToolButton* closeButton() const { return close_; }

signals:
    // The panel's content changed size: its window fits it again.
    void contentChanged();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The height the header and the cards need, at most kMaxHeight.
    int neededHeight() const;
    void fitHeight();

    VideoEditProject& project_;
    CloudTaskViewServices services_;
    std::function<void()> onClose_;
    bool drawn_ = false;
    bool fitScheduled_ = false;

    QWidget* header_;
    QLabel* title_;
    QLabel* badge_;
    QToolButton* close_;
    QLabel* counts_;
    QLabel* credits_;
    QWidget* attentionLine_;
    QLabel* attention_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* cards_;
    CloudTaskProjectCard* current_;
    QWidget* othersRow_;
    QLabel* othersTitle_;
    QLabel* othersCount_;
    std::map<std::uint64_t, CloudTaskProjectCard*> others_;
    std::vector<CloudTaskProjectCard*> othersInOrder_;
};

}  // namespace tavlen
