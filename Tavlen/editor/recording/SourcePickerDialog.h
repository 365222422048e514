#pragma once
// The dialog in which the user chooses the display or the window to record: one tile per source
// with a small live picture of it, refreshed about once a second while the dialog is open.
// Record (or a double-click) hands the choice on; Cancel, Escape or closing the window dismisses.
#include "Tavlen/editor/recording/ScreenRecordingContentPick.h"
#include "Tavlen/editor/recording/ScreenRecordingSourcePicker.h"
#include "Tavlen/editor/recording/SourcePickerEntries.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QScreen;
class QTimer;

namespace tavlen {

class SourcePickerThumbnails;

class SourcePickerDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int refreshIntervalMs = 1000;
    static constexpr int thumbnailWidth = 200;
    static constexpr int thumbnailHeight = 125;

    explicit SourcePickerDialog(ScreenRecordingSourcePicker::ContentReader reader, QWidget* parent = nullptr);
    ~SourcePickerDialog() override;

    // Reads what can be recorded and shows the dialog for `configuration`, raised and active;
    // false, with the reason in `error` and the dialog hidden, when nothing can be read.
    bool present(const ScreenRecordingSourcePicker::Configuration& configuration, std::string* error);
    // Hides the dialog without dismissing the choice.
    void dismiss();

    const ScreenRecordingSourcePicker::Configuration& configuration() const { return configuration_; }
    const std::vector<SourcePickerEntry>& entries() const { return entries_; }
    std::optional<SourcePickerEntry> selectedEntry() const;
    // Selects the tile of `id`; false when there is none.
    bool select(std::uint32_t id);
    // Hands the selected source on; nothing without a selection.
    void record();
    // Reads the sources again (keeping the selection while its source lasts) and renews the pictures.
    void refresh();
    void retranslate();

    QListWidget* list() const { return list_; }
    QPushButton* recordButton() const { return record_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The words shown instead of the tiles when there is nothing to record.
    QLabel* emptyNote() const { return empty_; }
    // How many times the pictures were renewed since the dialog was made.
    int thumbnailRounds() const { return thumbnailRounds_; }
    // The latest picture of a tile's source, and whether it came from the source itself (the X11
    // capture) rather than from the screen where it lies.
    std::optional<QImage> picture(std::uint32_t id) const;
    bool hasLivePicture(std::uint32_t id) const { return live_.count(id) != 0; }

signals:
    void picked(const tavlen::ScreenRecordingContentPick& pick);
    void cancelled();

public slots:
    void reject() override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    bool reload(std::string* error);
    void rebuildTiles();
    void renewThumbnails();
    void updateButtons();
    void fitToTiles();
    void followLive();
    void showPicture(std::uint32_t id, const QImage& picture, bool live);
    QString tileText(const SourcePickerEntry& entry) const;
    QScreen* screenOf(const SourcePickerEntry& entry) const;

    ScreenRecordingSourcePicker::ContentReader reader_;
    ScreenRecordingSourcePicker::Configuration configuration_;
    std::vector<SourcePickerEntry> entries_;
    QLabel* heading_ = nullptr;
    QLabel* empty_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* record_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    int thumbnailRounds_ = 0;
    SourcePickerThumbnails* feeds_ = nullptr;
    std::map<std::uint32_t, QImage> pictures_;
    std::map<std::uint32_t, bool> live_;
};

}  // namespace tavlen
