#pragma once
// What an AI client is doing to the project, in the project's window toolbar: nothing while the
// round is idle; otherwise a badge with the round's state (and the share done of the one job that
// stops with the project), Stop while the AI works, and a details popover from which the whole
// round can be undone. The banner owns no AI state: it reads the round, the session, the job
// registry and the work queue, and acts only through the round. Main thread only.
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/ToolbarPopover.h"
#include "Tavlen/editor/toolbar/WorkbenchActivityView.h"

#include <QAbstractButton>
#include <QPointer>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace tavlen {

class AISession;
class AIWorkbenchViews;

// The badge's backdrop: the window colour under a tint, yellow while the AI works.
struct AIActivityBadgeBackground {
    static constexpr double kCornerRadius = 7;
    static void paint(QPainter& painter, const QRectF& rect, bool isWorking, const QColor& text);
};

// The status badge: phase icon, title, percentage and chevron on the backdrop.
class AIActivityBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit AIActivityBadge(QWidget* parent = nullptr);
    void setContent(const std::string& icon, const QString& title, const std::optional<QString>& percent,
                    bool showsDetails, bool isWorking);
    const std::string& iconName() const { return icon_; }
    QString title() const;
    // The percentage shown; empty when none.
    QString percent() const;
    bool isWorking() const { return working_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel *iconLabel_, *title_, *percent_, *chevron_;
    std::string icon_, chevronName_;
    bool working_ = false;
};

// The popover's content: heading, status line, "Undo This Round" and "Hide status".
class AIActivityDetails : public ToolbarPopover {
    Q_OBJECT
public:
    explicit AIActivityDetails(QWidget* anchor);
    QLabel* statusLine() const { return status_; }
    QPushButton* undoButton() const { return undo_; }
    QPushButton* hideButton() const { return hide_; }
    void setContent(const QString& status, bool offersUndo, bool offersHide);
    void retranslate();

signals:
    void undoRequested();
    void hideRequested();

private:
    QLabel *heading_, *status_;
    QPushButton *undo_, *hide_;
};

class AIActivityBanner : public WorkbenchActivityView {
    Q_OBJECT
public:
    AIActivityBanner(AIWorkbenchViews& views, VideoEditProject& project, QWidget* parent = nullptr);
    ~AIActivityBanner() override;

    AIRound::Phase phase() const;
    bool isActive() const override { return phase() != AIRound::Phase::idle; }
    void retranslate() override { refresh(); }

    std::string title() const;
    // The share done of the current task, 0…1; none unless exactly one running job stops with
    // the project and reports a finite share without waiting in line or for the user.
    std::optional<double> currentProgress() const;
    std::string statusLine() const;
    static std::string percentText(double fraction);

    bool showsDetails() const { return showsDetails_; }
    void setShowsDetails(bool on);
    void toggleDetails() { setShowsDetails(!showsDetails_); }
    // Closes the details; a round that is not working goes idle, which hides the banner.
    void hideStatus();
    // "Undo This Round": the round's snapshot back as one undo step.
    void undoRound();
    bool offersUndo() const;

    AIActivityBadge* badge() const { return badge_; }
    QToolButton* stopButton() const { return stop_; }
    AIActivityDetails* details() const { return details_; }
    // Whether the badge is redrawn each second (only while the AI works).
    bool ticks() const;

    void refresh();

private:
    void bind();
    std::string clientName() const;

    QPointer<AIWorkbenchViews> views_;
    QPointer<VideoEditProject> project_;
    QPointer<AIRound> round_;
    QPointer<AISession> session_;
    QList<QMetaObject::Connection> watched_;
    bool showsDetails_ = false;
    bool wasActive_ = false;
    AIActivityBadge* badge_ = nullptr;
    QToolButton* stop_ = nullptr;
    AIActivityDetails* details_ = nullptr;
    QTimer* tick_ = nullptr;
};

}  // namespace tavlen
