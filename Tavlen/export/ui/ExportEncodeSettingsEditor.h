#pragma once
// The advanced encode settings of an export, edited straight into the exporter's settings,
// which it stores at once. The video rows are left out for an audio-only export.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace tavlen {

class VideoEditExporter;

class ExportEncodeSettingsEditor : public QWidget {
    Q_OBJECT
public:
    explicit ExportEncodeSettingsEditor(VideoEditExporter& exporter, QWidget* parent = nullptr);
    void setAudioOnly(bool audioOnly);
    void refresh();

private:
    template <typename Change>
    void edit(Change change);

    VideoEditExporter& exporter_;
    bool audioOnly_ = false;
    bool refreshing_ = false;
    QWidget* videoRows_ = nullptr;
    QComboBox* encoder_ = nullptr;
    QSpinBox* quality_ = nullptr;
    QComboBox* preset_ = nullptr;
    QComboBox* bitrate_ = nullptr;
    QCheckBox* fastStart_ = nullptr;
    QCheckBox* stripMetadata_ = nullptr;
};

}  // namespace tavlen
