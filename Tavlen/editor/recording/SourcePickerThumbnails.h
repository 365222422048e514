#pragma once
// The live pictures of the picker's tiles, grabbed by the X11 capture about once a second: a
// window's own content even where other windows (the picker itself) cover it, a display without
// the picker's window. Each capture runs on its own thread; stop() waits for all of them.
#include "Tavlen/editor/recording/SourcePickerEntries.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::capture {
class X11ScreenCapture;
}

namespace tavlen {

class SourcePickerThumbnails : public QObject {
    Q_OBJECT

public:
    // Called on the main thread with each new picture.
    using Arrived = std::function<void(std::uint32_t id, const QImage& picture)>;

    SourcePickerThumbnails(int boxWidth, int boxHeight, Arrived arrived, QObject* parent = nullptr);
    ~SourcePickerThumbnails() override;

    // Follows `entries` (displays or windows), leaving `leftOut` out of display pictures; the
    // ids whose capture could not start (no X display, no Composite, gone) are returned.
    std::vector<std::uint32_t> follow(const std::vector<SourcePickerEntry>& entries, bool displays,
                                      std::uint32_t leftOut);
    // Ends every capture; returns once none delivers any more.
    void stop();
    bool isFollowing(std::uint32_t id) const { return captures_.count(id) != 0; }

private:
    int boxWidth_;
    int boxHeight_;
    Arrived arrived_;
    std::map<std::uint32_t, std::unique_ptr<platform::capture::X11ScreenCapture>> captures_;
};

}  // namespace tavlen
