#pragma once
// The frame the encode tools share (Compress, Burn In), on the file tools' drop area: a split
// of the queue's column and the settings column, the output folder and the action row under
// the queue (Stop All, Start, Clear Finished, a summary, why ffmpeg cannot run), the encode
// settings above the command preview, and the wiring that keeps them in step with the queue,
// the toolchain and the stored settings. Each tool lays out its own parts around these.
#include "Tavlen/tools/EncodeQueueSettings.h"
#include "Tavlen/tools/queueviews/FileDropToolView.h"

#include <functional>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QSettings;
class QSplitter;
class QVBoxLayout;

namespace tavlen {

class CommandPreview;
class EncodeQueue;
class EncodeSettingsView;
class MediaToolchain;
class OutputLocationPicker;

class EncodeToolView : public FileDropToolView {
    Q_OBJECT

public:
    EncodeQueue& queue() const { return *queue_; }
    OutputLocationPicker* outputPicker() const { return picker_; }
    EncodeSettingsView* settingsView() const { return settings_; }
    CommandPreview* commandPreview() const { return command_; }
    QPushButton* stopAllButton() const { return stopAll_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* clearFinishedButton() const { return clearFinished_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* unavailableLabel() const { return unavailable_; }

    // Stores the queue's settings under the tool's key.
    void saveSettings();

protected:
    struct Parts {
        EncodeQueue& queue;
        MediaToolchain& toolchain;
        QSettings& store;
        EncodeQueueStorageKeys keys;
    };
    EncodeToolView(Parts parts, QWidget* parent);

    // The application's settings: where the tools keep their choices unless told otherwise.
    static QSettings& applicationSettings();
    static QFrame* horizontalDivider(QWidget* parent);

    // The splitter that fills the view: the queue's column, then the settings column.
    QSplitter* addSplit(const char* objectName);
    // The queue's column takes the width the settings column leaves; the first widths.
    void shareSplit(int queueWidth, int settingsWidth);

    struct ActionNames {
        const char* start;
        const char* summary;
        // A button of the tool's own before Stop All, with its help; none without a name.
        const char* firstButton = nullptr;
        const char* firstButtonHelp = nullptr;
    };
    // Adds the output folder, the row of buttons with the summary at its end, and the row saying
    // why ffmpeg cannot run to `controls`, as children of `parent`. The tool's own first button,
    // when asked for.
    QPushButton* addActions(QWidget* parent, QVBoxLayout* controls, const ActionNames& names);
    // Lays out `host`: the encode settings, a divider, and a padded box, returned, for the tool's
    // extras; the command preview goes last in it.
    QVBoxLayout* addSettings(QWidget* host);
    void addCommandPreview(QWidget* parent, QVBoxLayout* box);

    // Stop All cancels the queue, Clear Finished clears it, Start calls `start`.
    void connectActions(std::function<void()> start);
    // The form's edits go to the queue; the queue's settings come back into the form and are
    // stored, then `refresh` runs.
    void connectSettings(std::function<void()> refresh);
    // `refresh` runs on every change of the queue's items, running state, stop message and
    // output folder, and of the toolchain's runtime.
    void connectRefresh(std::function<void()> refresh);

    // Start or Stop All as the queue runs, Start's title and whether it may start, Clear
    // Finished while any item has ended, and why ffmpeg cannot run (else why the queue stopped).
    void refreshActions(const std::string& startTitle, bool canStart);
    void retranslateActions();

    EncodeQueue* queue_;
    MediaToolchain* toolchain_;
    QSettings* store_;
    QSplitter* split_ = nullptr;

private:
    EncodeQueueStorageKeys keys_;
    OutputLocationPicker* picker_ = nullptr;
    QPushButton* stopAll_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* clearFinished_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* unavailableRow_ = nullptr;
    QLabel* unavailable_ = nullptr;
    EncodeSettingsView* settings_ = nullptr;
    CommandPreview* command_ = nullptr;
};

}  // namespace tavlen
