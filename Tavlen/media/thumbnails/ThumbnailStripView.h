#pragma once
// The row of small pictures inside a video or image clip's timeline block. Redraws when the
// tile cache announces frames of its file; an image clip shows its still in every tile.
// Pointer events pass through to the block beneath.
#include "model/timeline/EditClip.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavlen {

class ThumbnailTileCache;
class ClipThumbnailCache;
class OperationQueue;

class ThumbnailStripView : public QWidget {
    Q_OBJECT
public:
    // Null caches: the shared ones.
    explicit ThumbnailStripView(QWidget* parent = nullptr, ThumbnailTileCache* tiles = nullptr,
                                ClipThumbnailCache* stills = nullptr);
    ~ThumbnailStripView() override;

    void setClip(const EditClip& clip);
    void setPixelsPerSecond(double pps);

    std::int64_t revision() const { return revision_; }
    const QImage& still() const { return still_; }

signals:
    void stillLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadStill();

    EditClip clip_;
    double pps_ = 100;
    std::int64_t revision_ = 0;
    QImage still_;
    std::uint64_t stillRequest_ = 0;
    std::optional<std::filesystem::path> file_;
    ThumbnailTileCache* tiles_;
    ClipThumbnailCache* stills_;
};

}  // namespace tavlen
