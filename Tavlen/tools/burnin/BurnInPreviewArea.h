#pragma once
// The preview pane of the Burn In tool: how the previewed job's subtitles will look burned into
// its video. In the play mode the video plays in the media layer's player, driven by the tool's
// PlayerClock, and the pane draws the cue on screen itself; in the exact-frame mode it shows the
// frame the shared renderer had ffmpeg burn. Around the picture: the mode switch, a stepper
// through the lines, the expand button, a transport and a note on what the mode shows. The pane
// never asks for a render and never changes the style; the host does both and owns the clock.
#include "Tavlen/tools/EncodeItem.h"
#include "Tavlen/tools/burnin/BurnInPreviewMode.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleCue.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QSlider;
class QSpinBox;
class QToolButton;

namespace tavlen {

class ElidedLabel;

class BurnInPreviewRenderer;
class InstantHelpModifier;
class MarginGuideFlash;
class PlayerClock;

class BurnInPreviewBox;
class BurnInPreviewSubtitleLayer;

class BurnInPreviewArea : public QWidget {
    Q_OBJECT
public:
    BurnInPreviewArea(BurnInPreviewRenderer& renderer, MarginGuideFlash& guides, PlayerClock& clock, bool isExpanded,
                      QWidget* parent = nullptr);
    ~BurnInPreviewArea() override;

    // The queue item previewed (its video, its subtitle document); none when there is nothing.
    void setItem(std::optional<EncodeItem> item);
    const std::optional<EncodeItem>& item() const { return item_; }
    // The burn-in look previewed.
    void setStyle(const BurnInStyle& style);
    const BurnInStyle& style() const { return style_; }
    // The host keeps the mode under "burnInPreviewMode"; the pane reports the user's choice
    // through modeChanged.
    void setMode(BurnInPreviewMode mode);
    BurnInPreviewMode mode() const { return mode_; }
    bool isExpanded() const { return isExpanded_; }
    // Asked by the expand button.
    std::function<void()> onToggleExpand;

    // What the pane shows now.
    const std::vector<SubtitleCue>& cues() const;
    double aspectRatio() const;
    std::optional<SubtitleCue> currentCue() const;
    double displayTime() const;
    double duration() const;
    QRectF pictureBox() const;  // the fitted box, in the pane's coordinates
    std::string lineCounterText() const;
    std::string lineText() const;
    bool isScrubbing() const { return isScrubbing_; }

    // The rules behind them.
    static double aspectRatio(const std::optional<EncodeItem>& item);
    static std::optional<SubtitleCue> currentCue(const std::vector<SubtitleCue>& cues, double time);
    static QRectF fittedBox(QSizeF offered, double aspectRatio);
    static std::string formatTime(double seconds);
    static std::string previewLineText(const std::vector<SubtitleCue>& cues, int cueIndex);

    // Its parts, for the host's layout and for tests.
    QAbstractButton* modeButton(BurnInPreviewMode mode) const;
    QToolButton* expandButton() const { return expand_; }
    QSpinBox* lineStepper() const { return stepper_; }
    QToolButton* playButton() const { return play_; }
    QSlider* timeSlider() const { return slider_; }
    QWidget* previewBox() const;
    QProgressBar* spinner() const { return spinner_; }

    // The slider's gestures: a drag begins, moves to `seconds`, ends.
    void beginScrub();
    void scrub(double seconds);
    void endScrub();

signals:
    void modeChanged(BurnInPreviewMode mode);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncPlayer(bool force);
    void seekToCue(int index);
    void refresh();
    void refreshTexts();
    void refreshTransport();

    BurnInPreviewRenderer& renderer_;
    MarginGuideFlash& guides_;
    PlayerClock& clock_;
    bool isExpanded_;
    std::optional<EncodeItem> item_;
    BurnInStyle style_ = BurnInStyle::defaultStyle();
    BurnInPreviewMode mode_ = BurnInPreviewMode::playback;
    bool isScrubbing_ = false;
    double scrubTime_ = 0;

    QAbstractButton* play_mode_ = nullptr;
    QAbstractButton* exact_mode_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QToolButton* expand_ = nullptr;
    InstantHelpModifier* expandHelp_ = nullptr;
    QLabel* lineLabel_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    ElidedLabel* lineText_ = nullptr;
    BurnInPreviewBox* box_ = nullptr;
    QWidget* transport_ = nullptr;
    QToolButton* play_ = nullptr;
    InstantHelpModifier* playHelp_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* expandedHint_ = nullptr;
};

}  // namespace tavlen
