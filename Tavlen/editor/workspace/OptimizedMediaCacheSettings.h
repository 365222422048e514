#pragma once
// The user's control of the optimized media cache: its capacity, its measured size and the
// command that empties it. One shared model serves the Settings window's cache section and
// the AI settings tools. Every piece of work on the cache folder runs on the proxy media-read
// queue, so it never overlaps a chunk being written. Main thread only.
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class OptimizedMediaCacheSettings : public QObject {
    Q_OBJECT

public:
    // Made on first use and kept to the end of the process.
    static OptimizedMediaCacheSettings& shared();
    // 2, 5, 10, 20 and 50 decimal gigabytes.
    static const std::vector<std::int64_t>& capacityPresets();
    // The capacity as stored in the user's settings, through the store's reading rule.
    static std::int64_t storedCapacityBytes();

    OptimizedMediaCacheSettings();

    std::optional<std::int64_t> usedBytes() const { return usedBytes_; }
    std::int64_t capacityBytes() const { return capacityBytes_; }
    const std::optional<std::string>& message() const { return message_; }
    bool isClearing() const { return isClearing_; }

    // Stores the capacity (at least the store's minimum) and shrinks the cache to it; returns at once.
    void setCapacity(std::int64_t bytes);
    // Empties the cache and has every open project prepare its preview afresh; returns at
    // once, and does nothing while a clear is running.
    void clear();
    // Measures the cache on the proxy queue; `done` runs on the main thread once `usedBytes`
    // is up to date.
    void measureUsedBytes(std::function<void()> done = {});
    // The blocking measurement itself, for the proxy queue; nothing when the folder could not be read.
    static std::optional<std::int64_t> measure();
    // Takes a measurement made elsewhere; an equal size is not assigned.
    void takeMeasurement(std::int64_t bytes);

signals:
    // Each is emitted whenever its property is assigned, even with an equal value.
    void usedBytesChanged();
    void capacityBytesChanged();
    void messageChanged();
    void isClearingChanged();

private:
    std::optional<std::int64_t> usedBytes_;
    std::int64_t capacityBytes_;
    std::optional<std::string> message_;
    bool isClearing_ = false;
};

}  // namespace tavlen
