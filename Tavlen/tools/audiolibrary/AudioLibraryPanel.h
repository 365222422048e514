#pragma once
// The audio page of the library column: the music or sound-effect library, searched and
// narrowed by tag chips, one row per item to preview, drag or add at the playhead; the credits
// button with the count of library items the timeline uses, and the downloads' size with the
// question that frees it.
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tavlen {

class AudioLibraryAudition;
class AudioLibraryCache;
class AudioLibraryCreditsView;
class AudioLibraryRow;
class AudioLibraryRowList;
class AudioLibraryStore;
class PlayerClock;
class VideoEditProject;
struct TimelineState;

class AudioLibraryPanel final : public QWidget {
    Q_OBJECT
public:
    using Kind = AudioLibraryItem::Kind;

    // What the panel works with; each one left unset is the application's shared one.
    struct Options {
        AudioLibraryStore* music = nullptr;
        AudioLibraryStore* effects = nullptr;
        AudioLibraryCache* cache = nullptr;
        AudioLibraryAudition* audition = nullptr;
        // Whether the interface language is Chinese; unset: the panel's locale says.
        std::function<bool()> isChinese;
    };

    // The values the panel shows, worked out from the lists alone.
    // The chips: the first tag per English name, by group rank, then English name (plain order).
    static std::vector<AudioLibraryTag> availableTags(const std::vector<AudioLibraryItem>& list);
    // The rows: the search's result whose tags carry every active chip, in list order.
    static std::vector<AudioLibraryItem> filteredItems(const std::vector<AudioLibraryItem>& list, std::string_view query,
                                                       const std::set<std::string>& activeTags);
    // The non-empty remote keys of every clip of the timeline (the library items it uses).
    static std::set<std::string> usedIDs(const TimelineState& state);
    // Whether any item of the list asks for a credit (the credits button shows).
    static bool showsCreditsButton(const std::vector<AudioLibraryItem>& list);
    // The downloads' size in the file-size style; "—" while unmeasured or 0.
    static std::string sizeText(std::optional<std::int64_t> folderBytes);
    // The items of a loaded store, none otherwise.
    static std::vector<AudioLibraryItem> selectedList(const AudioLibraryStore& store);
    // The gain an added item gets: −8 dB for a sound effect, none for music.
    static double addedGainDB(const AudioLibraryItem& item);

    // Made by the library column with its project and the project's clock (both outlive it).
    AudioLibraryPanel(VideoEditProject& project, PlayerClock& clock, Options options, QWidget* parent = nullptr);
    AudioLibraryPanel(VideoEditProject& project, PlayerClock& clock, QWidget* parent = nullptr);
    ~AudioLibraryPanel() override;

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    const std::string& query() const { return query_; }
    void setQuery(const std::string& query);
    const std::set<std::string>& activeTags() const { return activeTags_; }
    // Adds the chip's English name to the active ones, or takes it away.
    void toggleTag(const std::string& english);
    AudioLibraryStore& store() const;
    bool isChinese() const;

    // Downloads the item when needed, then adds it at the playhead of that moment as one undo
    // step; returns at once. A failed download becomes the project's notice.
    void add(const AudioLibraryItem& item);
    // Asks (on the window) whether to remove the downloads; "Remove" runs removeDownloads().
    void confirmRemoveDownloads();
    void removeDownloads();
    // Opens the credits sheet on the window with both loaded lists and the project's used ids.
    void showCredits();

    // The parts, for the tests and the screenshots.
    QAbstractButton* kindButton(Kind kind) const;
    QLineEdit* searchField() const { return search_; }
    QToolButton* clearSearchButton() const { return clearSearch_; }
    QScrollArea* chipStrip() const { return chipStrip_; }
    std::vector<QPushButton*> chips() const;
    QStackedWidget* content() const { return content_; }
    QWidget* spinnerPage() const { return spinnerPage_; }
    QWidget* failedPage() const { return failedPage_; }
    QLabel* failedMessage() const { return failedMessage_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }
    QLabel* emptyLabel() const { return empty_; }
    AudioLibraryRowList* list() const { return list_; }
    QWidget* staleBanner() const;
    QWidget* bottomBar() const { return bottomBar_; }
    QAbstractButton* creditsButton() const { return credits_; }
    QLabel* creditsBadge() const { return badge_; }
    QAbstractButton* downloadsButton() const { return downloads_; }
    QLabel* downloadsSize() const { return downloadsSize_; }
    QMessageBox* clearConfirmation() const;
    AudioLibraryCreditsView* creditsSheet() const { return creditsSheet_; }

    // Shows the state again (the stores, the cache and the timeline call it on their changes).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadIfIdle();
    void tellCacheLoadedItems();
    void refreshChips(const std::vector<AudioLibraryItem>& list);
    void refreshBottomBar(const std::vector<AudioLibraryItem>& list);
    void refreshBadge();
    void refreshTexts();
    AudioLibraryRow* makeRow(const AudioLibraryItem& item, QWidget* parent);

    VideoEditProject& project_;
    PlayerClock& clock_;
    AudioLibraryStore* music_;
    AudioLibraryStore* effects_;
    AudioLibraryCache* cache_;
    AudioLibraryAudition* audition_;
    std::function<bool()> isChinese_;

    Kind kind_ = Kind::music;
    std::string query_;
    std::set<std::string> activeTags_;
    std::vector<AudioLibraryTag> shownTags_;
    bool chipsChinese_ = false;
    bool rowsChinese_ = false;
    std::vector<AudioLibraryCacheItem> toldItems_;

    QButtonGroup* kinds_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    QScrollArea* chipStrip_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* failedPage_ = nullptr;
    QLabel* failedMessage_ = nullptr;
    QPushButton* tryAgain_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QLabel* empty_ = nullptr;
    AudioLibraryRowList* list_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QAbstractButton* credits_ = nullptr;
    QLabel* creditsText_ = nullptr;
    QLabel* badge_ = nullptr;
    QAbstractButton* downloads_ = nullptr;
    QLabel* downloadsSize_ = nullptr;
    // Cleared as the question goes, also when it goes with the panel.
    QPointer<QMessageBox> confirm_;
    AudioLibraryCreditsView* creditsSheet_ = nullptr;
};

}  // namespace tavlen
