#pragma once
// The small floating panel in which the words of a text overlay are typed right on the
// preview: a field that grows from one to four lines and a "Done" button. Every keystroke is
// a live step of the project, so the canvas redraws the text as it is typed, and the whole
// editing is one undo step. Return, "Done", the field losing the focus and the panel going
// away all finish the editing; there is no cancel (undo takes the typing back). Shift+Return
// breaks the line.

#include "platform/system/Uuid.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>

class QPushButton;

namespace tavlen {

class VideoEditProject;

class TextInlineEditor : public QFrame {
    Q_OBJECT
public:
    TextInlineEditor(VideoEditProject& project, platform::Uuid overlayID, QWidget* parent);
    ~TextInlineEditor() override;

    const platform::Uuid& overlayID() const { return overlayID_; }
    QString draft() const;
    bool isLoaded() const { return loaded_; }
    QPlainTextEdit* field() const { return field_; }
    QPushButton* doneButton() const { return done_; }

    // Loads the draft from the overlay, begins the live edit and focuses the field.
    void appear();
    // Places the panel: its centre and width in the parent's coordinates; its height is its own.
    void place(QPointF center, double width);
    // Ends the editing when the project still asks for this text; otherwise nothing.
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void draftChanged();
    void fitHeight();

    QPointer<VideoEditProject> project_;
    platform::Uuid overlayID_;
    QPlainTextEdit* field_ = nullptr;
    QPushButton* done_ = nullptr;
    bool loaded_ = false;
    QPointF center_;
    double width_ = 240;
};

}  // namespace tavlen
