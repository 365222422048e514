#pragma once
// The transport's own controls: the play/pause button, the time label and the preview-rebuild
// spinner. Each holds the clock (or the scheduler) and follows the one change it shows, so the
// clock's ticks while playing redraw only what really changed.
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace tavlen {

class PlayerClock;
class PreviewScheduler;

class TransportTimeLabel : public QLabel {
    Q_OBJECT
public:
    TransportTimeLabel(PlayerClock& clock, double duration, QWidget* parent = nullptr);

    // Minutes, seconds and tenths ("m:ss.t"); minutes are never folded into hours. Negative,
    // infinite and not-a-number times read "0:00.0".
    static std::string format(double seconds);
    // The count of tenths that format() writes: one text for each count.
    static std::int64_t tenths(double seconds);

    void setDuration(double seconds);
    // The formatted playhead time shown now.
    const QString& shown() const { return shown_; }
    // How often the shown time changed (the label redraws only then).
    int changes() const { return changes_; }
    // The text whose size the label keeps: every digit of the shown text as the font's widest
    // one, so that a new time of as many digits fits the same box.
    static QString widestForm(const QString& text, QChar widestDigit);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showTime(double seconds);
    void refresh();

    QPointer<PlayerClock> clock_;
    QString shown_;
    std::int64_t shownTenths_ = 0;  // what shown_ reads, to tell a new text without writing it
    QString durationText_;
    int changes_ = 0;
    // The box is sized for this text; a time of other digits keeps the box, and with it the row
    // beside the label, in place: a playing time relayouts nothing.
    QString fittedForm_;
    QChar widestDigit_;
};

class TransportPlayButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr const char* kShortcutDisplay = "Space";

    explicit TransportPlayButton(PlayerClock& clock, QWidget* parent = nullptr);

    bool isPlaying() const { return isPlaying_; }
    // The symbol and help line for the current state.
    std::string symbolName() const { return isPlaying_ ? "pause.fill" : "play.fill"; }
    std::string helpText() const;
    // Disabled while the timeline is empty.
    void setTimelineEmpty(bool empty);

private:
    void showPlaying(bool playing);

    bool isPlaying_ = false;
};

// A small indeterminate progress mark without its own state, for the import indicator.
class BusyMark : public QWidget {
    Q_OBJECT
public:
    explicit BusyMark(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer turn_;
    int step_ = 0;
};

// Keeps a control that acts at the playhead disabled while `isDisabled` says so, asking again
// at every change the clock publishes (time, play state, peek time, video presence). Only the
// control is touched; one disabled by its parent stays disabled. Owned by the control.
class PlayheadDisabledModifier : public QObject {
    Q_OBJECT
public:
    PlayheadDisabledModifier(QWidget& control, PlayerClock& clock, std::function<bool()> isDisabled);
    static PlayheadDisabledModifier* attach(QWidget& control, PlayerClock& clock, std::function<bool()> isDisabled);
    void evaluate();
    int evaluations() const { return evaluations_; }

private:
    QWidget& control_;
    std::function<bool()> isDisabled_;
    int evaluations_ = 0;
};

// Shown while a preview rebuild is pending (from the request until the newest build is
// installed); hidden, taking no space, otherwise.
class PreviewRebuildSpinner : public BusyMark {
    Q_OBJECT
public:
    explicit PreviewRebuildSpinner(PreviewScheduler& status, QWidget* parent = nullptr);
};

}  // namespace tavlen
