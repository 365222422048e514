#pragma once
// The Burn In tool of the main window: videos collected with their subtitle files, one burn-in
// style, a preview of the result, the subtitle lines to edit, and the encodes run by the shared
// burn-in queue. The view owns no encoding: jobs, settings and style live in the queue, the
// stand-alone file in its store, so the view can be made again at any time.
#include "Tavlen/tools/burnin/BurnInPreviewMode.h"
#include "model/timeline/MediaInfo.h"
#include "core/media/FFmpegCommand.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleCue.h"

#include "Tavlen/tools/queueviews/EncodeToolView.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QSettings;
class QSplitter;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace tavlen {

class BurnInFileListHeader;
class BurnInHandoff;
class BurnInIntake;
class BurnInPreviewArea;
class BurnInPreviewRenderer;
class BurnInRow;
class EncodeQueue;
class FontCatalogStore;
class MarginGuideFlash;
class MediaToolchain;
class PlayerClock;
class StandaloneSubtitleStore;
class SubtitleEditPanel;
struct EncodeItem;
struct SubtitleFont;

// One exact frame of a video with its subtitles burned in, as the tool asks the renderer.
struct BurnInFrameRequest {
    std::filesystem::path video;
    MediaInfo info;
    std::vector<SubtitleCue> cues;
    BurnInStyle style;
    std::optional<std::filesystem::path> fontFileURL;
    double timeSeconds = 0;

    bool operator==(const BurnInFrameRequest&) const = default;
};

class BurnInView : public EncodeToolView {
    Q_OBJECT
public:
    struct Services {
        EncodeQueue* queue = nullptr;                 // default: the burn-in queue
        MediaToolchain* toolchain = nullptr;          // default: the shared toolchain
        BurnInHandoff* handoff = nullptr;             // default: the shared hand-off
        StandaloneSubtitleStore* standalone = nullptr;  // default: the shared store
        FontCatalogStore* fontCatalog = nullptr;      // default: the shared catalogue
        QSettings* store = nullptr;                   // default: the application's settings
        // Modal open panel: files of the given extensions, one or several.
        std::function<std::vector<std::filesystem::path>(const std::vector<std::string>& extensions, bool multiple)>
            pickFiles;
        // The burn-in style editor of the side column's "Style" tab, handed in by the
        // application (the subtitle tools are a sibling area); none leaves the tab empty.
        std::function<QWidget*(QWidget* parent, EncodeQueue& queue, MarginGuideFlash& guides)> makeStyleEditor;
        // The exact-frame renderer behind the preview pane; default: the shared renderer. The
        // hooks below, when all are given, stand in for it, and the pane's slot keeps a
        // placeholder.
        BurnInPreviewRenderer* renderer = nullptr;
        // The exact-frame renderer: schedule (debounced, replacing an earlier request), cancel,
        // and whether it shows anything (a picture, an error or a render under way).
        std::function<void(const BurnInFrameRequest&)> scheduleExactFrame;
        std::function<void()> cancelExactFrame;
        std::function<bool()> exactFrameHasContent;
        // Asked before unsaved edits of the stand-alone file are dropped by opening it again.
        std::function<bool(const std::string& fileName)> confirmDiscard;
    };

    explicit BurnInView(QWidget* parent = nullptr) : BurnInView(Services{}, parent) {}
    explicit BurnInView(Services services, QWidget* parent = nullptr);
    ~BurnInView() override;

    // ---- derived from the queue --------------------------------------------------------------
    const EncodeItem* previewItem() const;
    std::vector<const EncodeItem*> readyItems() const;
    bool canStart() const;
    std::string startTitle() const;
    std::optional<FFmpegCommand> previewCommand() const;
    static std::string runningSummary(const EncodeItem& item);
    // The time of a cue's exact frame: its middle, or 0.1 s after a start not before its end,
    // kept 50 ms before the end of the video.
    static double exactFrameTime(const std::vector<SubtitleCue>& cues, int cueIndex, double duration);

    // ---- operations --------------------------------------------------------------------------
    void appear();
    void consumeHandoff();
    void addFiles(const std::vector<std::filesystem::path>& files);
    void chooseFilesToAdd();
    void chooseSubtitleToAdd();
    void chooseSubtitle(const EncodeItem& item);
    void requestExactFrame();
    void refreshExactFrameIfActive();
    void scheduleCueEditRefresh();
    void startAll();
    void saveStyle();
    void resolveFont(const std::vector<SubtitleFont>& fonts);

    // The renderer's selected line (the preview's line stepper, the edit panel's single
    // selection and the intake set it).
    int cueIndex() const { return cueIndex_; }
    void setCueIndex(int index);
    BurnInPreviewMode previewMode() const { return previewMode_; }
    void setPreviewMode(BurnInPreviewMode mode);
    bool isPreviewExpanded() const { return isPreviewExpanded_; }
    void setPreviewExpanded(bool expanded);

    // Where the preview area goes: a placeholder until the preview area is handed in.
    QWidget* previewSlot() const { return previewSlot_; }
    void setPreviewArea(QWidget* area);
    // The preview pane in the slot; none while the hooks stand in for the renderer.
    BurnInPreviewArea* previewArea() const { return previewArea_; }
    // The second pane that fills the tool while the preview is expanded; none otherwise.
    BurnInPreviewArea* expandedPreviewArea() const { return expandedArea_; }

    PlayerClock& clock() const { return *clock_; }
    MarginGuideFlash& guides() const { return *guides_; }
    BurnInIntake& intake() const { return *intake_; }
    SubtitleEditPanel* editPanel() const { return panel_; }
    BurnInFileListHeader* fileListHeader() const { return header_; }
    std::vector<BurnInRow*> rows() const;
    // What burning leaves out of the previewed job's styled ASS source; hidden when nothing.
    QLabel* stylingNote() const { return stylingNote_; }
    QCheckBox* softTrackToggle() const { return softTrack_; }
    QTabWidget* sideTabs() const { return tabs_; }

signals:
    void cueIndexChanged(int index);
    void previewModeChanged(BurnInPreviewMode mode);
    void previewItemChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void syncRows();
    void retranslate() override;
    void filesDropped(std::vector<std::filesystem::path> files) override;
    void styleChanged();
    void watchPreviewCues();
    void attachPreviewArea(BurnInPreviewRenderer& renderer);
    BurnInPreviewArea* makePreviewArea(bool isExpanded);
    void forEachPreviewArea(const std::function<void(BurnInPreviewArea&)>& body);

    BurnInHandoff* handoff_;
    StandaloneSubtitleStore* standalone_;
    FontCatalogStore* fontCatalog_;
    Services services_;
    PlayerClock* clock_ = nullptr;
    MarginGuideFlash* guides_ = nullptr;
    BurnInIntake* intake_ = nullptr;

    bool didResolveFont_ = false;
    bool didRestoreStyle_ = false;
    BurnInPreviewMode previewMode_ = BurnInPreviewMode::playback;
    bool isPreviewExpanded_ = false;
    int cueIndex_ = 0;
    QTimer* cueEditRefreshTask_ = nullptr;
    std::optional<std::vector<SubtitleCue>> watchedCues_;

    QWidget* main_ = nullptr;
    QSplitter* top_ = nullptr;
    QWidget* previewSlot_ = nullptr;
    BurnInPreviewArea* previewArea_ = nullptr;
    BurnInPreviewArea* expandedArea_ = nullptr;
    SubtitleEditPanel* panel_ = nullptr;
    QWidget* lower_ = nullptr;
    BurnInFileListHeader* header_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QLabel* stylingNote_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* styleEditor_ = nullptr;
    QCheckBox* softTrack_ = nullptr;
    QLabel* softTrackNote_ = nullptr;
};

}  // namespace tavlen
