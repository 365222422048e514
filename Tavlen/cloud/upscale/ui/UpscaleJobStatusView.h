#pragma once
// One upscale job in the inspector's upscale section: how far it is and what it costs while it
// runs (and, just before the desktop keyring may ask to be unlocked, that it will), how it
// ended, and the one or two actions that fit. It owns nothing: it follows the job through the
// list and hands every action to the list and the editor's upscale activity. Main thread.
#include "platform/system/Uuid.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tavlen {

class CloudPhaseClock;
class UpscaleJob;
class UpscaleJobList;

class UpscaleJobStatusView final : public QWidget {
    Q_OBJECT
public:
    // `list` outlives the view; the job is followed as long as the list holds it. `now` is the
    // phase clock's time (the system clock when unset).
    UpscaleJobStatusView(UpscaleJobList& list, const std::shared_ptr<UpscaleJob>& job, QWidget* parent = nullptr,
                         std::function<std::chrono::system_clock::time_point()> now = {});
    ~UpscaleJobStatusView() override;

    const platform::Uuid& jobID() const { return id_; }

    // The running phase text, the key prompt line, the cost line and the hint; the ending's
    // sentence; the buttons.
    QLabel* phaseLine() const { return phase_; }
    QLabel* keyPromptLine() const { return keyPrompt_; }
    QLabel* costLine() const { return cost_; }
    QLabel* hintLine() const { return hint_; }
    QLabel* endLine() const { return end_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* compareButton() const { return compare_; }
    QPushButton* discardButton() const { return discard_; }
    QWidget* runningBox() const { return running_; }
    QWidget* endedBox() const { return ended_; }

    // The desktop keyring's unlock wording of the key prompt.
    static constexpr const char* keyPromptText =
        "The desktop keyring is about to ask you to unlock it so that Orvik can read your Pellam key. "
        "Enter your keyring password to go on.";

    void refresh();

private:
    void removeJob();

    UpscaleJobList& list_;
    std::weak_ptr<UpscaleJob> job_;
    platform::Uuid id_;
    std::function<std::chrono::system_clock::time_point()> now_;
    CloudPhaseClock* clock_ = nullptr;
    QWidget* running_;
    QLabel* phase_;
    QLabel* keyPrompt_;
    QLabel* cost_;
    QPushButton* cancel_;
    QLabel* hint_;
    QWidget* ended_;
    QLabel* end_;
    QPushButton* dismiss_;
    QPushButton* compare_;
    QPushButton* discard_;
};

}  // namespace tavlen
