#pragma once
// The pictures of the look library: one small frame of the user's footage near the resting
// playhead, and that frame graded by each of the ten looks at full strength. The frame is read
// and graded off the main thread at every new position, so a clip given another file shows
// that file's frame; the frames stay in the shared clip thumbnail cache.
#include "model/timeline/EditClip.h"
#include "model/timeline/FilterClip.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class ClipThumbnailCache;

class FilterThumbnailStore : public QObject {
    Q_OBJECT
public:
    using Graded = std::map<FilterPreset, QImage>;

    explicit FilterThumbnailStore(QObject* parent = nullptr, ClipThumbnailCache* cache = nullptr);
    ~FilterThumbnailStore() override;

    // "-" without a clip; else the clip's id, "|", and the source position under the playhead
    // in tenths of a second, truncated toward zero.
    static std::string reloadKey(const std::optional<EditClip>& clip, double time);
    // The source second to show: the position under the playhead, kept inside the clip's
    // source window and at least 0.05 s before its end.
    static double sourceTime(const EditClip& clip, double time);
    // The clip's frame at that time (a still's own image), or a null image; blocks.
    static QImage sourceFrame(const EditClip& clip, double time, ClipThumbnailCache& cache);
    // The frame graded by every look at full strength; a look that cannot grade has no entry.
    static Graded grade(const QImage& frame);

    // Loads the frame of (clip, time) unless its key is the one loaded last; the pictures
    // change once, when frame and grades are both in.
    void load(const std::optional<EditClip>& clip, double time);

    const QImage& source() const { return source_; }
    const Graded& graded() const { return graded_; }
    const std::optional<std::string>& loadedKey() const { return loadedKey_; }
signals:
    // `source` and `graded` were replaced.
    void changed();

private:
    struct Pictures {
        QImage source;
        Graded graded;
    };
    void show(const Pictures& pictures);

    ClipThumbnailCache* cache_;
    QImage source_;
    Graded graded_;
    std::optional<std::string> loadedKey_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace tavlen
