#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"

#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"

namespace tavlen {

SpeechModelLeases::SpeechModelLeases(SpeechEngine& engine) : engine_(engine) {}

SpeechModelLeases& SpeechModelLeases::shared() {
    // Leaked on purpose: a transcription still running on a read queue's thread releases its lease
    // while static destructors run at exit.
    static auto* leases = new SpeechModelLeases(PocketSphinxEngine::system());
    return *leases;
}

void SpeechModelLeases::acquire(const std::string& locale) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = counts_.find(locale); it != counts_.end() && it->second > 0) {
            ++it->second;
            return;
        }
    }
    engine_.reserve(locale);  // a throw leaves the counts as they were
    std::lock_guard lock(mutex_);
    ++counts_[locale];
}

void SpeechModelLeases::release(const std::string& locale) {
    {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(locale);
        if (it == counts_.end()) return;
        if (it->second > 1) {
            --it->second;
            return;
        }
        counts_.erase(it);
    }
    engine_.releaseReservation(locale);
}

int SpeechModelLeases::count(const std::string& locale) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(locale);
    return it == counts_.end() ? 0 : it->second;
}

}  // namespace tavlen
