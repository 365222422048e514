#pragma once
// Counted leases on each locale's speech model: the engine's reservation is taken with the
// first lease and given back with the last, however many users hold the model in between.
// A lease asked for while the first reservation is still being made reserves too (reserving a
// reserved locale changes nothing) and is counted once its own reservation is done.
#include <map>
#include <mutex>
#include <string>

namespace tavlen {

class SpeechEngine;

class SpeechModelLeases {
public:
    explicit SpeechModelLeases(SpeechEngine& engine);
    // The leases of the application, on the system's engine.
    static SpeechModelLeases& shared();

    // Takes one lease; throws what the reservation throws (then no lease is held).
    void acquire(const std::string& locale);
    // Gives one back; a locale without leases is left alone.
    void release(const std::string& locale);
    int count(const std::string& locale) const;

private:
    SpeechEngine& engine_;
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
};

}  // namespace tavlen
