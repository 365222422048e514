#pragma once
// A project's level meters: the raw peaks the audio threads collect become per-channel
// levels in dB with a fixed fall rate, a peak-hold mark and a latched clip flag. One reader
// per key (the meter bars, on the main thread); every call holds the lock briefly.

#include "Tavlen/media/audio/MeterKey.h"
#include "Tavlen/media/audio/MeterSlot.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace tavlen {

class AudioMeterEngine {
public:
    static constexpr double floorDB = -60;
    static constexpr double ceilingDB = 6.020599913279624;  // 20·log10 2
    static constexpr double fallPerSecond = 24;
    static constexpr double holdSeconds = 1.5;

    struct Display {
        double left = floorDB, right = floorDB;
        double hold = floorDB;
        double holdUntil = 0;
        double updated = 0;
    };

    struct Reading {
        double left = floorDB, right = floorDB, hold = floorDB;
        bool clipped = false;
    };

    using Slots = std::unordered_map<MeterKey, std::shared_ptr<MeterSlot>>;

    void setSlots(Slots meterSlots);
    // Empties the slots and the display; clip marks stay.
    void reset();
    // Consumes the key's peaks and gives its levels at `now` (seconds on the reader's clock).
    Reading reading(const MeterKey& key, double now);
    bool isClipped(const MeterKey& key) const;
    void clearClips();
    // Forgets the peaks every slot gathered since its last reading: when playback starts they
    // are sound from before the pause, which neither shows nor latches a clip mark.
    void dropPendingPeaks();

    // The meter level of a linear peak: -60 for silence or a peak that is not a number.
    static double level(double peak);

private:
    mutable std::mutex lock_;
    Slots slots_;
    std::unordered_map<MeterKey, Display> display_;
    std::unordered_set<MeterKey> clipped_;
};

}  // namespace tavlen
