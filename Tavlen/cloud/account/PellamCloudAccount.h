#pragma once
// The application's one view of the cloud account: whether a key is stored, the last good
// account answer, whether a check runs, and what keeps the key from being used. Lives on the
// main thread; the key read and GET "me" run on a worker it owns, stops and waits for. The
// application calls the refresh triggers (activation, the hourly timer); the clock is injected.
// (Named so beside the upscale tool's PellamAccount interface.)
#include "Tavlen/cloud/account/PellamMe.h"
#include "Tavlen/cloud/account/PellamProblem.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace tavlen {

class KeychainSecretCache;
struct KeychainSecret;
class PellamCatalogCache;
class SettingsStore;

class PellamCloudAccount : public QObject {
    Q_OBJECT
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // GET "me" on the worker; PellamAPI::standard().me unless a test sets another.
    using Fetch = std::function<PellamMe(const std::string& key, std::stop_token)>;
    // Hands a function to the main thread; MainThread::post unless a test sets another.
    using Poster = std::function<void(std::function<void()>)>;

    struct Options {
        SettingsStore* defaults = nullptr;           // required: where the stored answer is kept
        KeychainSecretCache* keyCache = nullptr;     // KeychainSecretCache::shared() when none
        PellamCatalogCache* catalogCache = nullptr;  // emptied when the key changes, when given
        Clock clock;
        Fetch fetch;
        Poster poster;
        std::string markerPath;  // the helper's provider marker; its usual place when empty
    };

    static constexpr std::chrono::seconds kLaunchAge{1800};
    static constexpr std::chrono::seconds kActivationAge{1800};
    static constexpr std::chrono::seconds kTimerAge{21600};
    static constexpr std::chrono::seconds kTimerInterval{3600};
    static constexpr std::chrono::seconds kFailureHoldOff{300};

    explicit PellamCloudAccount(Options options, QObject* parent = nullptr);
    // Stops the running check and waits for it; its result is dropped.
    ~PellamCloudAccount() override;

    bool hasKey() const { return hasKey_; }
    const std::optional<PellamStoredAnswer>& stored() const { return stored_; }
    bool checking() const { return checking_; }
    const std::optional<PellamProblem>& problem() const { return problem_; }
    // The key's item, for the settings page to say where the key is kept.
    const KeychainSecret& keySecret() const;

    // Once, when launching has finished: the marker brought up to date, then a check when the
    // stored answer is missing or old; or, with `handedKey` (a smoke run's key), that key saved
    // as a typed one instead. Later calls do nothing.
    void start(const std::optional<std::string>& handedKey = std::nullopt);
    // At quit: the running check or key save is stopped and waited for, its result dropped, and
    // nothing starts again.
    void stop();
    void applicationBecameActive();
    void hourlyTick();

    // The typed key: normalized, stored, checked; a key the service rejects is deleted again.
    void saveKey(const std::string& text);
    void removeKey();
    // A user-initiated check may let the keyring ask the user and is never held off.
    void check(bool userInitiated);

    // The stored form of a settings store's entry; none when missing or unreadable.
    static std::optional<PellamStoredAnswer> loadStored(const SettingsStore& defaults);
    // Where the helper reads the marker: the data folder of the application below the real home.
    static std::string standardMarkerPath();

signals:
    void hasKeyChanged();
    void storedChanged();
    void checkingChanged();
    void problemChanged();

private:
    struct Outcome;
    static void askService(Outcome& outcome, const Fetch& fetch, const std::string& key, std::stop_token stop);
    void refreshIfStale(std::chrono::seconds olderThan);
    void startWork(std::function<Outcome(std::stop_token)> work, std::function<void(const Outcome&)> done);
    void apply(const Outcome& outcome);
    void setHasKey(bool value);
    void setStored(std::optional<PellamStoredAnswer> value);
    void setChecking(bool value);
    void setProblem(std::optional<PellamProblem> value);
    void forgetKey();
    void invalidateCatalog();
    void writeProviderMarker();

    Options options_;
    bool hasKey_ = false;
    std::optional<PellamStoredAnswer> stored_;
    bool checking_ = false;
    std::optional<PellamProblem> problem_;
    std::optional<TimePoint> lastFailure_;
    bool started_ = false;
    bool stopped_ = false;
    std::jthread worker_;
};

}  // namespace tavlen
