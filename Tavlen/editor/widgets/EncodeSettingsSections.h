#pragma once
// The encode settings form: the video encoder and its quality, the x264 preset, the caps, the
// audio handling and the two output switches. It edits the host's settings and keeps none of its
// own: every change is handed back at once through `edited`, and the host answers with
// setSettings() when its value changes. What shows depends on what the settings will encode.
#include "core/media/VideoEncodeSettings.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace tavlen {

class EncodeSettingsSections : public QWidget {
    Q_OBJECT

public:
    enum class Pipeline { sourceFile, timeline, timelineAudioOnly };

    explicit EncodeSettingsSections(Pipeline pipeline, QWidget* parent = nullptr);

    Pipeline pipeline() const { return pipeline_; }
    // A host whose export changes between picture and sound only shows the parts that apply.
    void setPipeline(Pipeline pipeline);
    const VideoEncodeSettings& settings() const { return settings_; }
    // The host's value; shown as it is (a stored quality outside the slider's range included).
    void setSettings(const VideoEncodeSettings& settings);
    // The ffmpeg encoder that the "hardware" choice runs here ("libx264" or a VAAPI encoder), so
    // that its explanation says what really happens.
    void setHardwareEncoder(std::string ffmpegEncoder);

signals:
    void edited(const tavlen::VideoEncodeSettings& settings);

protected:
    void changeEvent(QEvent* event) override;

private:
    template <typename Change>
    void edit(Change change);
    void refresh();
    void retranslate();
    void showPipelineParts();
    QWidget* section(const char* objectName, QVBoxLayout*& rows);

    Pipeline pipeline_;
    VideoEncodeSettings settings_;
    std::string hardwareEncoder_ = "libx264";
    bool refreshing_ = false;

    QWidget* video_ = nullptr;
    QWidget* audio_ = nullptr;
    QWidget* output_ = nullptr;
    QLabel* videoHeader_ = nullptr;
    QLabel* audioHeader_ = nullptr;
    QLabel* outputHeader_ = nullptr;
    QLabel* encoderLabel_ = nullptr;
    QRadioButton* crfChoice_ = nullptr;
    QRadioButton* hardwareChoice_ = nullptr;
    QLabel* qualityTitle_ = nullptr;
    QLabel* qualityValue_ = nullptr;
    QSlider* qualitySlider_ = nullptr;
    QLabel* qualityMin_ = nullptr;
    QLabel* qualityMax_ = nullptr;
    QLabel* qualityNote_ = nullptr;
    QWidget* presetRow_ = nullptr;
    QLabel* presetLabel_ = nullptr;
    QComboBox* preset_ = nullptr;
    QLabel* presetNote_ = nullptr;
    QWidget* capsRows_ = nullptr;
    QLabel* resolutionLabel_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QLabel* frameRateLabel_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QLabel* capsNote_ = nullptr;
    QWidget* audioModeRow_ = nullptr;
    QLabel* audioModeLabel_ = nullptr;
    QComboBox* audioMode_ = nullptr;
    QWidget* bitrateRow_ = nullptr;
    QLabel* bitrateLabel_ = nullptr;
    QComboBox* bitrate_ = nullptr;
    QLabel* audioNote_ = nullptr;
    QCheckBox* fastStart_ = nullptr;
    QLabel* fastStartNote_ = nullptr;
    QCheckBox* stripMetadata_ = nullptr;
    QLabel* stripMetadataNote_ = nullptr;
};

// The complete form for re-encoding source files, as the compress and burn-in tools show it.
class EncodeSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit EncodeSettingsView(QWidget* parent = nullptr);
    EncodeSettingsSections* sections() const { return sections_; }

private:
    EncodeSettingsSections* sections_ = nullptr;
};

}  // namespace tavlen
