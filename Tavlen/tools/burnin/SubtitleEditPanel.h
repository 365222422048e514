#pragma once
// The list of subtitle lines beside the Burn In tool's preview. It edits the document of the
// queue job the preview shows or, without one, the file open on its own in the stand-alone
// store: adds and deletes lines, retimes and retypes them in place, marks and follows the line
// being spoken, saves the document back to its file and exports it in any format. Saves and
// exports replace the file atomically.
#include "Tavlen/tools/burnin/BurnInPreviewMode.h"
#include "core/subtitles/SubtitleDocumentModel.h"
#include "platform/system/Uuid.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace tavlen {

class ElidedLabel;
class EncodeQueue;
class PlayerClock;
class StandaloneSubtitleStore;
class SubtitleLinesModel;
struct EncodeItem;

class SubtitleEditPanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        EncodeQueue* queue = nullptr;
        StandaloneSubtitleStore* standalone = nullptr;
        PlayerClock* clock = nullptr;
        // The exact-frame renderer's selected line.
        std::function<int()> cueIndex;
        std::function<void(int)> setCueIndex;
        std::function<void()> onOpenSubtitle;
        // The save panel of an export: the proposed file name and the format's extension;
        // none when cancelled. Default: the desktop's save dialog.
        std::function<std::optional<std::filesystem::path>(const std::string& proposedName, SubtitleFormat format)>
            chooseExportURL;
    };

    // How long the table takes to slide to the spoken line.
    static constexpr int followScrollMilliseconds = 250;

    explicit SubtitleEditPanel(Inputs inputs, QWidget* parent = nullptr);
    ~SubtitleEditPanel() override;

    // Lands the line being typed now: the table takes it when its editor loses the focus, which
    // otherwise happens only as the window goes, once the panel or its owner is partly gone.
    void commitTyping();

    void setItemID(std::optional<platform::Uuid> itemID);
    const std::optional<platform::Uuid>& itemID() const { return itemID_; }
    void setPreviewMode(BurnInPreviewMode mode);

    // ---- what the panel shows --------------------------------------------------------------
    const EncodeItem* currentItem() const;
    const SubtitleDocumentModel* document() const;
    std::optional<std::filesystem::path> fileURL() const;
    bool hasUnsavedEdits() const;
    bool isStandalone() const;
    std::optional<platform::Uuid> currentCueID() const;

    const std::unordered_set<platform::Uuid>& selection() const { return selection_; }
    void setSelection(const std::unordered_set<platform::Uuid>& ids);
    bool followsPlayback() const { return followsPlayback_; }
    void setFollowsPlayback(bool on);
    const std::optional<std::string>& saveError() const { return saveError_; }
    void clearSaveError();

    // ---- operations ------------------------------------------------------------------------
    void addLine();
    void deleteSelectedLines();
    void edit(const std::function<void(SubtitleDocumentModel&)>& change);
    void save();
    void exportAs(SubtitleFormat format);
    void closeStandaloneFile();

    // The file name an export proposes for the format.
    std::string proposedExportName(SubtitleFormat format) const;

    SubtitleLinesModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    ElidedLabel* titleLabel() const { return title_; }
    QLabel* unsavedDot() const { return dot_; }
    QLabel* lineCountLabel() const { return count_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* followButton() const { return follow_; }
    QToolButton* exportButton() const { return export_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* standaloneCaption() const { return standaloneCaption_; }
    QLabel* noticeLabel() const { return notice_; }
    QWidget* emptyState() const { return empty_; }
    QPushButton* openButton() const { return open_; }

signals:
    void saveErrorChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshCurrentCue();
    void scrollCentred(int row);
    void sizeRows();
    void sizeNumberColumn();
    void retranslate();
    void markSaved();
    void write(const SubtitleDocumentModel& document, SubtitleFormat format, const std::filesystem::path& url,
               bool marksSaved);
    void setSaveError(std::optional<std::string> message);
    void selectionFromTable();
    void selectionToTable();
    void selectionMoved();

    Inputs in_;
    std::optional<platform::Uuid> itemID_;
    BurnInPreviewMode previewMode_ = BurnInPreviewMode::playback;
    std::unordered_set<platform::Uuid> selection_;
    bool followsPlayback_ = true;
    std::optional<std::string> saveError_;
    std::optional<platform::Uuid> shownCurrent_;
    bool syncingSelection_ = false;
    int numberDigits_ = 0;  // of the line count the number column is sized for

    ElidedLabel* title_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* follow_ = nullptr;
    QToolButton* export_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* standaloneCaption_ = nullptr;
    QLabel* notice_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QTableView* table_ = nullptr;
    QPropertyAnimation* followScroll_ = nullptr;  // the slide to the spoken line
    SubtitleLinesModel* model_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace tavlen
