#pragma once
// One line of the audio library's list: a round play button with the audition's progress ring,
// the title, the duration with the downloaded mark and the artist, the first tags, and, while
// hovered or downloading, an add button or a spinner. Dragging it carries the item to the
// timeline. It only shows: its buttons call back into the panel.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace tavlen {

class AudioLibraryAudition;
class AudioLibraryCache;
class ElidedLabel;

class AudioLibraryRow final : public QWidget {
    Q_OBJECT
public:
    // What the row shows of the audition and the cache for its item.
    struct Status {
        bool playing = false;
        bool buffering = false;     // meaningful only while playing
        double progress = 0;        // 0...1, meaningful only while playing
        bool downloading = false;
        bool cached = false;
        bool operator==(const Status&) const = default;
    };

    // The texts the row derives from its item.
    static std::string title(const AudioLibraryItem& item, bool isChinese);
    // The first three tags (Chinese or English words) joined by " · "; empty when there are none.
    static std::string tagLine(const AudioLibraryItem& item, bool isChinese);
    static Status status(const AudioLibraryItem& item, const std::optional<std::string>& playingID, bool isBuffering,
                         double progress, const std::set<std::string>& cachedIDs, bool downloading);

    // `cache` and `audition` (either may be none: nothing is downloading or playing) outlive the row.
    AudioLibraryRow(AudioLibraryItem item, bool isChinese, std::function<void()> onAudition, std::function<void()> onAdd,
                    AudioLibraryCache* cache, AudioLibraryAudition* audition, QWidget* parent = nullptr);

    const AudioLibraryItem& item() const { return item_; }
    const Status& currentStatus() const { return status_; }
    bool isHovering() const { return hovering_; }
    // Shows `status` (the row reads its own from the cache and the audition on their changes).
    void showStatus(const Status& status);
    // Reads the status again from the cache and the audition.
    void refresh();

    QAbstractButton* playButton() const { return play_; }
    QToolButton* addButton() const { return add_; }
    ElidedLabel* titleLabel() const { return title_; }
    QLabel* durationLabel() const { return duration_; }
    QLabel* cachedMark() const { return cachedMark_; }
    ElidedLabel* artistLabel() const { return artist_; }
    ElidedLabel* tagLabel() const { return tags_; }
    // The spinner that replaces the add button while the item downloads.
    QWidget* downloadSpinner() const { return downloadSpinner_; }

    // The row's height for an item: one line more when it has tags.
    static int heightFor(const AudioLibraryItem& item);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);
    void showTrailing();

    AudioLibraryItem item_;
    std::function<void()> onAudition_;
    std::function<void()> onAdd_;
    AudioLibraryCache* cache_;
    AudioLibraryAudition* audition_;
    Status status_;
    bool hovering_ = false;
    std::optional<QPoint> pressAt_;
    QAbstractButton* play_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QLabel* duration_ = nullptr;
    QLabel* cachedMark_ = nullptr;
    ElidedLabel* artist_ = nullptr;
    ElidedLabel* tags_ = nullptr;
    QToolButton* add_ = nullptr;
    QWidget* downloadSpinner_ = nullptr;
};

}  // namespace tavlen
