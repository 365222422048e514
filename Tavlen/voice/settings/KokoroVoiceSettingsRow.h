#pragma once
// The settings row of the on-device voices: whether the voice model is on this computer, the
// download's progress, and the one action that fits the pack's state (download, stop, try
// again or delete). All work is the pack's; the row reads its state and calls it.
#include "Tavlen/voice/pack/KokoroVoicePack.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavlen {

class KokoroVoiceSettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit KokoroVoiceSettingsRow(KokoroVoicePack& pack, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QLabel* statusText() const { return status_; }
    QPushButton* actionButton() const { return button_; }
    QLabel* caption() const { return caption_; }
    QProgressBar* progressBar() const { return progress_; }
    // What the action button's instant help says now.
    QString helpText() const;

    // The colours of the two coloured status texts.
    static QColor failedColor();
    static QColor installedColor();
    // The progress bar counts in these steps, so that a hundredth of a percent still moves it.
    static constexpr int kProgressSteps = 10'000;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuild();
    void act();

    KokoroVoicePack& pack_;
    QLabel* label_;
    QLabel* status_;
    QPushButton* button_;
    QLabel* caption_;
    QProgressBar* progress_;
    // What the texts were last made for: the state's kind, and whether a fetched manifest
    // (which may bring the size) was known.
    std::optional<KokoroVoicePack::State::Kind> shownKind_;
    bool shownFetched_ = false;
};

}  // namespace tavlen
