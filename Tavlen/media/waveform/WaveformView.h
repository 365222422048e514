#pragma once
// A clip's waveform inside its timeline block: follows the source file's peaks from the
// waveform store as they grow, redraws when detail tiles of the file arrive, and lets pointer
// events through to the block beneath.
#include "model/timeline/EditClip.h"
#include "Tavlen/media/waveform/WaveformPeaks.h"

#include <QColor>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

namespace tavlen {

class WaveformStore;
class WaveformStream;
class WaveformDetailCache;

class WaveformView : public QWidget {
    Q_OBJECT
public:
    // Null store or cache: the shared ones.
    explicit WaveformView(QWidget* parent = nullptr, WaveformStore* store = nullptr,
                          WaveformDetailCache* detail = nullptr);
    ~WaveformView() override;

    void setClip(const EditClip& clip);
    void setPixelsPerSecond(double pps);
    void setTrackGain(double gain);
    void setNormalColor(const QColor& color);

    const std::optional<WaveformPeaks>& peaks() const { return peaks_; }
    std::int64_t detailRevision() const { return detailRevision_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void subscribe();
    void takeSnapshots();

    EditClip clip_;
    double pps_ = 100;
    double trackGain_ = 1;
    QColor normalColor_;
    std::optional<WaveformPeaks> peaks_;
    std::int64_t detailRevision_ = 0;
    WaveformStore* store_;
    WaveformDetailCache* detail_;
    std::shared_ptr<WaveformStream> stream_;
    std::optional<std::filesystem::path> file_;
};

}  // namespace tavlen
