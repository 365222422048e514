#pragma once
// What the painted clip blocks draw from their files: each file's growing waveform peaks and
// a still image's picture, kept here because the blocks themselves are rebuilt on every
// paint. Thumbnail frames, waveform detail tiles, peaks and stills all arrive later on other
// threads; each arrival asks every attached timeline to repaint.
#include "model/timeline/EditClip.h"
#include "Tavlen/media/waveform/WaveformPeaks.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tavlen {

class TimelineViewHost;
class WaveformStream;

class ClipBlockMedia : public QObject {
    Q_OBJECT
public:
    static ClipBlockMedia& shared();

    // The peaks of the clip's source so far; null until the first snapshot arrives (the
    // read starts on the first ask).
    const WaveformPeaks* peaks(const EditClip& clip);
    // The still image of an image clip once loaded; null before (the load starts on the
    // first ask) and for a clip without one.
    const QImage* still(const EditClip& clip);

    // Repaints `host` whenever something a block draws arrives, for as long as its widget
    // lives. Attaching again changes nothing.
    void attach(TimelineViewHost& host);
    // Lets go of the peaks and stills of every file not in `kept` (standardized paths): what
    // the blocks of closed projects drew.
    void forgetFilesOtherThan(const std::set<std::filesystem::path>& kept);
    // Counts the arrivals: what a block draws from its files changes only when this does.
    std::uint64_t generation() const { return generation_; }

signals:
    void arrived();

private:
    ClipBlockMedia();
    struct Wave {
        std::shared_ptr<WaveformStream> stream;
        std::optional<WaveformPeaks> peaks;
        std::uint64_t used = 0;
    };
    struct Still {
        QImage image;
        bool loading = false;
        std::uint64_t used = 0;
    };
    void takeSnapshot(const std::filesystem::path& file);
    template <class Map>
    void trim(Map& map);

    std::map<std::filesystem::path, Wave> waves_;
    std::map<std::filesystem::path, Still> stills_;
    void announce();

    std::uint64_t clock_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace tavlen
