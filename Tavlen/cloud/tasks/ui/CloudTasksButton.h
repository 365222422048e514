#pragma once
// The cloud tasks button of a project window's toolbar: there whenever some cloud task of any
// project is listed, showing how many are under way and, orange with the attention symbol,
// that one needs the user; pressing it opens the panel of all tasks grouped by project under it.
#include "Tavlen/cloud/tasks/CloudTaskGrouping.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskViewServices.h"
#include "Tavlen/editor/toolbar/ToolbarPopover.h"

#include <QPointer>
#include <QToolButton>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavlen {

class CloudTasksPopover;
class VideoEditProject;

class CloudTasksButton : public QToolButton {
    Q_OBJECT
public:
    CloudTasksButton(VideoEditProject& project, const CloudTaskViewServices& services, QWidget* parent = nullptr);
    ~CloudTasksButton() override;

    // The toolbar's maker of the button of a project (WorkbenchServices::makeCloudTasksButton).
    static std::function<QWidget*(VideoEditProject&, QWidget*)> maker(CloudTaskViewServices services);

    // The tooltip and accessible label: all active tasks, this project's, and what the button does.
    static QString helpText(const CloudTaskGrouping& grouping, std::uint64_t generation);

    // Whether the button is there at all (some task is listed).
    bool isShown() const { return shown_; }
    bool showsAttention() const { return attention_; }
    bool isPresented() const { return popover_ != nullptr; }
    void setPresented(bool presented);
    // The open panel's content, or null.
    CloudTasksPopover* popover() const;
    ToolbarPopover* popoverWindow() const { return popover_; }

    // Draws the button again from the activity's grouping.
    void redraw();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Shows or hides the button; in a toolbar through its action, as a toolbar wants it.
    void applyShown();
    // The open panel's window, no longer the button's and telling it nothing more; null when
    // none is open.
    ToolbarPopover* forgetPanel();

    // The project goes before its window's toolbar (it is deleted later): a button whose project
    // is gone shows nothing.
    QPointer<VideoEditProject> project_;
    CloudTaskViewServices services_;
    bool shown_ = false;
    bool attention_ = false;
    bool drawn_ = false;
    bool redrawing_ = false;
    std::size_t lastIDCount_ = 0;
    // The open panel's window; cleared when it goes, however it goes.
    ToolbarPopover* popover_ = nullptr;
    CloudTasksPopover* content_ = nullptr;
};

}  // namespace tavlen
