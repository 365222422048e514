#pragma once
// The small panel in which a subtitle line's text is typed beside the line: a field that grows
// from one to four lines, the line's start time and a "Done" button. Typing changes only the
// project's draft of the line; the draft becomes one undoable edit when the editing ends:
// Return and "Done" commit and close, the field losing the focus commits and stays, the panel
// going away commits. Getting the focus back starts a fresh draft. Shift+Return breaks the line.
// Whoever opens the panel places and closes it (`onDone`).

#include "platform/system/Uuid.h"

#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tavlen {

class VideoEditProject;

class SubtitleInlineEditor : public QFrame {
    Q_OBJECT
public:
    SubtitleInlineEditor(VideoEditProject& project, platform::Uuid cueID, std::function<void()> onDone,
                         QWidget* parent);
    ~SubtitleInlineEditor() override;

    const platform::Uuid& cueID() const { return cueID_; }
    QPlainTextEdit* field() const { return field_; }
    QPushButton* doneButton() const { return done_; }
    QLabel* startLabel() const { return start_; }

    // Shows the panel, focuses the field and begins the line's draft.
    void appear();
    // The panel's width, padding included; its height follows the text.
    void setPanelWidth(int width);
    // Commits the draft, then closes through `onDone`.
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Placeholder, colour and start time from the cue as the timeline has it now.
    void refreshCue();
    void loadText();
    void fit();

    QPointer<VideoEditProject> project_;
    platform::Uuid cueID_;
    std::function<void()> onDone_;
    QPlainTextEdit* field_ = nullptr;
    QLabel* start_ = nullptr;
    QPushButton* done_ = nullptr;
    bool loading_ = false;
    int width_ = 220;
};

}  // namespace tavlen
