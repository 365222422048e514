#pragma once
// The content of the recording setup sheet: what to record, the sound, the pointer and the
// file, for one project. Start hands the finished options to the recorder; Close hands the
// set-up back without recording. Nothing is remembered until Start.
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QVBoxLayout;

namespace tavlen {

class ElidedLabel;
class MicrophoneAccessCheck;
class ScreenRecordingCoordinator;
class VideoEditProject;

class ScreenRecordingSetupView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 460;

    ScreenRecordingSetupView(VideoEditProject& project, ScreenRecordingCoordinator& coordinator,
                             QWidget* parent = nullptr);
    ~ScreenRecordingSetupView() override;

    // Runs each time the view comes on screen: the microphones and the saved choice.
    void loadMicrophones();
    void startRecording();
    void chooseOutputLocation();
    QString outputFolderDisplay() const;
    const ScreenRecordingOptions& options() const { return options_; }

    const std::string& outputURL() const { return outputURL_; }
    const std::vector<ScreenRecordingMicrophoneDevice>& microphoneDevices() const { return microphoneDevices_; }
    bool microphoneEnabled() const { return microphoneEnabled_; }
    const std::string& selectedMicrophoneID() const { return selectedMicrophoneID_; }

    // The outside services the view talks to; an empty one keeps the real service.
    struct Services {
        std::function<std::vector<ScreenRecordingMicrophoneDevice>()> microphones;
        std::function<std::optional<std::string>()> defaultMicrophoneID;
        std::function<void(std::function<void(bool granted)>)> requestMicrophoneAccess;
        // The chosen movie file, or none when the dialog was cancelled.
        std::function<std::optional<std::string>(const std::string& folder, const std::string& name)> saveDialog;
        QSettings* settings = nullptr;  // none: the application's settings
    };
    void setServices(Services services);

    void retranslate();

    static constexpr const char* microphoneEnabledKey = "screenRecording.microphoneEnabled";
    static constexpr const char* microphoneDeviceIDKey = "screenRecording.microphoneDeviceID";

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* section(QVBoxLayout* form, QLabel*& header, QVBoxLayout*& rows);
    void refresh();
    void refreshFrameRate();
    void refreshFooter();
    void fitHeight();
    // `access`: the sound server's answer, none when no microphone was asked for.
    void finishStart(std::optional<bool> access);
    std::optional<std::string> showSaveDialog(const std::string& folder, const std::string& name);
    template <typename Use>
    void withSettings(Use use);

    QPointer<VideoEditProject> project_;
    QPointer<ScreenRecordingCoordinator> coordinator_;
    Services services_;
    std::unique_ptr<MicrophoneAccessCheck> accessCheck_;
    bool refreshing_ = false;
    bool wayland_ = false;

    ScreenRecordingOptions options_;
    std::string outputURL_;
    std::vector<ScreenRecordingMicrophoneDevice> microphoneDevices_;
    bool microphoneEnabled_ = false;
    std::string selectedMicrophoneID_;
    std::optional<std::string> outputProblem_;  // the last chosen folder could not be written

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* sourceHeader_ = nullptr;
    QLabel* recordLabel_ = nullptr;
    QComboBox* sourceKind_ = nullptr;
    QWidget* ratioRow_ = nullptr;
    QLabel* ratioLabel_ = nullptr;
    QComboBox* ratio_ = nullptr;
    QLabel* ratioHint_ = nullptr;
    QLabel* waylandNote_ = nullptr;
    QLabel* audioHeader_ = nullptr;
    QCheckBox* computerAudio_ = nullptr;
    QLabel* computerAudioHint_ = nullptr;
    QCheckBox* microphone_ = nullptr;
    QWidget* deviceRow_ = nullptr;
    QLabel* deviceLabel_ = nullptr;
    QComboBox* device_ = nullptr;
    QLabel* microphoneNote_ = nullptr;
    QLabel* pointerHeader_ = nullptr;
    QCheckBox* showPointer_ = nullptr;
    QCheckBox* showClicks_ = nullptr;
    QLabel* outputHeader_ = nullptr;
    QLabel* frameRateLabel_ = nullptr;
    QLabel* frameRate_ = nullptr;
    QLabel* saveToLabel_ = nullptr;
    ElidedLabel* fileName_ = nullptr;
    QPushButton* choose_ = nullptr;
    ElidedLabel* folderLine_ = nullptr;
    QLabel* footerError_ = nullptr;
    QPushButton* start_ = nullptr;
};

}  // namespace tavlen
