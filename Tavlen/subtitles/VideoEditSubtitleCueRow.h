#pragma once
// One line of the subtitle list: a bar in its track's colour, the line's number, its start and
// end times (typed to retime it), its marks (hidden, stale translation, too fast, low
// confidence) and its text. The text is typed into the project's draft of the line and becomes
// one undoable edit on Return, when the keys go elsewhere, or when the row leaves the screen.
// The list hands the row everything it shows; the row changes the project only through its
// subtitle operations.
#include "core/subtitles/SubtitleCue.h"
#include "core/tracks/CueMeta.h"
#include "core/tracks/SubtitleTrack.h"
#include "platform/system/Uuid.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QHBoxLayout;

namespace tavlen {

class TimecodeField;
class VideoEditProject;

class VideoEditSubtitleCueRow : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        SubtitleCue cue;
        SubtitleTrack track = SubtitleTrack::original;
        std::optional<CueMeta> meta;
        bool isStale = false;
        bool isHidden = false;
        bool isCurrent = false;
        bool isSelected = false;
        bool canEdit = false;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    // The list's one focus value: which line's text field has the keys.
    struct FocusBinding {
        std::function<std::optional<platform::Uuid>()> get;
        std::function<void(std::optional<platform::Uuid>)> set;
    };

    VideoEditSubtitleCueRow(VideoEditProject& project, Inputs inputs, std::function<void()> onSelect,
                            FocusBinding focusedCueID, QWidget* parent = nullptr);
    // A row leaving the screen writes its line's pending text.
    ~VideoEditSubtitleCueRow() override;

    const platform::Uuid& cueID() const { return inputs_.cue.id; }
    const Inputs& inputs() const { return inputs_; }
    void setInputs(Inputs inputs);

    // The list's focus moved from `old` to `now` (every row hears it).
    void focusedCueChanged(const std::optional<platform::Uuid>& old, const std::optional<platform::Uuid>& now);
    // Puts the keys into the text field (the list's focus names this row).
    void takeFocus();

    // Writes the line's pending text, when the project's draft is this line's.
    void commitPendingText() { commitIfMine(); }

    // A time typed into the start (or end) field; kept only when the line keeps its start
    // strictly before its end.
    void retime(bool start, double value);

    // The marks shown, by symbol name, in order.
    std::vector<std::string> marks() const;

    QPlainTextEdit* textField() const { return field_; }
    QLabel* plainText() const { return plain_; }
    QLabel* numberLabel() const { return number_; }
    TimecodeField* startField() const { return startField_; }
    TimecodeField* endField() const { return endField_; }

    // The marks' images and tooltips, shared with whoever shows them elsewhere.
    struct Mark {
        const char* symbol;
        QColor colour;
        const char* help;
    };
    static std::vector<Mark> marksFor(const Inputs& inputs);

signals:
    // The row's height may have changed (its text grew or shrank).
    void heightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshMarks();
    void loadText();
    void fitText();
    void commitIfMine();
    double liveTime(bool start) const;

    QPointer<VideoEditProject> project_;
    Inputs inputs_;
    std::function<void()> onSelect_;
    FocusBinding focusedCueID_;
    QWidget* bar_ = nullptr;
    QLabel* number_ = nullptr;
    TimecodeField* startField_ = nullptr;
    TimecodeField* endField_ = nullptr;
    QWidget* marks_ = nullptr;
    QHBoxLayout* marksLayout_ = nullptr;
    std::vector<std::string> shownMarks_;
    QPlainTextEdit* field_ = nullptr;
    QLabel* plain_ = nullptr;
    bool loading_ = false;
};

}  // namespace tavlen
