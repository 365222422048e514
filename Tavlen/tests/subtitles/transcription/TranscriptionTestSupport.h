#pragma once
// A private cache folder per test, and a scripted speech engine that hears one word per
// second of every file it is given and counts what it was asked.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Tavlen/subtitles/transcription/SpeechEngine.h"

namespace transcriptiontest {

// A harvester reports through the main thread's queue once an application object exists, which
// a case run before in the same process may have left behind: `run` is followed by delivering
// those reports, also when it throws, so checks read them and nothing outlives its rig.
inline void deliverPostedReports() {
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
}
template <class Run>
auto deliveringReports(Run&& run) {
    struct Deliver {
        ~Deliver() { deliverPostedReports(); }
    } deliver;
    return run();
}


// Points XDG_CACHE_HOME at a fresh folder for the test's lifetime.
class PrivateCache {
public:
    PrivateCache() {
        const char* previous = std::getenv("XDG_CACHE_HOME");
        if (previous) saved_ = previous;
        had_ = previous != nullptr;
        char pattern[] = "/tmp/orvik-speech-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::setenv("XDG_CACHE_HOME", root_.c_str(), 1);
    }
    ~PrivateCache() {
        if (had_)
            ::setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::string saved_;
    bool had_ = false;
};

// Seconds of audio in a sound file, by libsndfile; 0 when it cannot be read.
inline double fileSeconds(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return 0;
    sf_close(f);
    return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
}

// Knows the locales it is told; hears "w<n>" from n to n + 0.4 s for every whole second of
// the file (the file's length comes from the file, or from `secondsOf` for files that are
// not audio). Throws on the analysis numbered `failAt`.
class ScriptedEngine : public tavlen::SpeechEngine {
public:
    std::vector<std::string> installed{"en-US"};
    std::set<std::string> supported{"en-US"};
    std::map<std::string, double> confidenceOf{{"en-US", 0.95}};
    std::function<double(const std::string&)> secondsOf = fileSeconds;
    int failAt = -1;

    std::atomic<int> reservations{0}, releases{0}, analyses{0};
    std::vector<std::string> reservedLocales;

    std::vector<std::string> installedLocales() override { return installed; }
    std::optional<std::string> supportedLocale(const std::string& identifier) override {
        std::string id = identifier;
        for (char& c : id)
            if (c == '_') c = '-';
        if (supported.contains(id)) return id;
        for (const auto& s : supported)
            if (s.substr(0, 2) == id) return s;
        return std::nullopt;
    }
    AssetStatus status(const std::string& locale) override {
        if (!supported.contains(locale)) return AssetStatus::unsupported;
        return std::find(installed.begin(), installed.end(), locale) != installed.end() ? AssetStatus::installed
                                                                                         : AssetStatus::supported;
    }
    void reserve(const std::string& locale) override {
        ++reservations;
        std::lock_guard lock(mutex_);
        reservedLocales.push_back(locale);
    }
    void releaseReservation(const std::string&) override { ++releases; }
    std::unique_ptr<tavlen::SpeechInstallation> installationRequest(const std::string&) override { return nullptr; }

    class Analysis : public tavlen::SpeechAnalysis {
    public:
        Analysis(double seconds, double confidence, bool fail) : seconds_(seconds), confidence_(confidence), fail_(fail) {}
        void analyze(const std::function<void(const tavlen::SpeechResult&)>& onResult) override {
            if (fail_) throw std::runtime_error("recogniser failed");
            tavlen::SpeechResult result{true, {}, {}};
            for (int n = 0; n + 0.4 <= seconds_ + 1e-9 && !cancelled_; ++n) {
                onResult(tavlen::SpeechResult{false, "w" + std::to_string(n), {}});
                result.runs.push_back({(n ? " w" : "w") + std::to_string(n), tavlen::SourceRange{n + 0.0, n + 0.4}, confidence_});
            }
            onResult(result);
        }
        void cancel() override { cancelled_ = true; }

    private:
        double seconds_;
        double confidence_;
        bool fail_;
        std::atomic<bool> cancelled_{false};
    };

    std::unique_ptr<tavlen::SpeechAnalysis> openAnalysis(const std::string& file, const std::string& locale) override {
        const int number = analyses++;
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) throw std::runtime_error("no such file");
        const double confidence = confidenceOf.contains(locale) ? confidenceOf.at(locale) : 0.3;
        return std::make_unique<Analysis>(secondsOf(file), confidence, number == failAt);
    }

private:
    std::mutex mutex_;
};

}  // namespace transcriptiontest
