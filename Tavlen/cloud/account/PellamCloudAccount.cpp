/*
 * Keeps the account's state on the main thread and does the slow part, reading the key and asking
 * the service, on a worker. The refresh triggers pass through refreshIfStale() to check(), while
 * saveKey() starts a run of its own. Both give startWork() one function that fills an Outcome on
 * the worker and one that applies it once the poster has handed it back. checking_ admits a single
 * run at a time and is cleared by that second function or by stop(). State changes go through the
 * setters, which emit their signal even when the value is the same.
 */
#include "Tavlen/cloud/account/PellamCloudAccount.h"

#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/media/read/MainThread.h"
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPProvider.h"
#include "model/timeline/SettingsStore.h"

#include <cstdio>
#include <exception>

namespace tavlen {

namespace {

const std::string kStoredKey{PellamStoredAnswer::kDefaultsKey};

}  // namespace

// What one run on the worker found: the key read, then the answer of GET "me" or its failure.
struct PellamCloudAccount::Outcome {
    KeychainSecret::ReadResult read;
    // At most one of these two is set; neither is when no key was read or the request was
    // cancelled.
    std::optional<PellamMe> me;
    std::optional<PellamProblem> failure;
    bool cancelled = false;
};

// GET "me" with the key, its answer or its problem into `outcome`.
void PellamCloudAccount::askService(Outcome& outcome, const Fetch& fetch, const std::string& key, std::stop_token stop) {
    // Nothing derived from std::exception leaves this function: uncaught on the worker thread, it
    // would end the program.
    try {
        outcome.me = fetch(key, stop);
    } catch (const PellamCancelled&) {
        outcome.cancelled = true;
    } catch (const PellamFailure& failure) {
        outcome.failure = PellamProblem::fromFailure(failure);
    } catch (const std::exception& error) {
        outcome.failure = PellamProblem::couldNotReach(error.what());
    }
}

PellamCloudAccount::PellamCloudAccount(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (!options_.keyCache) options_.keyCache = &KeychainSecretCache::shared();
    if (!options_.clock) options_.clock = [] { return std::chrono::system_clock::now(); };
    if (!options_.fetch)
        options_.fetch = [](const std::string& key, std::stop_token stop) { return PellamAPI::standard().me(key, stop); };
    if (!options_.poster) options_.poster = [this](std::function<void()> fn) { MainThread::post(this, std::move(fn)); };
    if (options_.markerPath.empty()) options_.markerPath = standardMarkerPath();
    // Set directly and not through setHasKey(), so construction emits no signal, empties no
    // catalogue and writes no marker; start() writes the marker.
    hasKey_ = options_.keyCache->secret().exists();
    if (options_.defaults) stored_ = loadStored(*options_.defaults);
}

PellamCloudAccount::~PellamCloudAccount() {
    if (worker_.joinable()) {
        // The stop request comes first so that a fetch that heeds its token can end early; join()
        // alone would wait for the whole request.
        worker_.request_stop();
        worker_.join();
    }
}

const KeychainSecret& PellamCloudAccount::keySecret() const { return options_.keyCache->secret(); }

std::string PellamCloudAccount::standardMarkerPath() {
    return mcpkit::MCPProviderMarker::url("com.tavlen.Tavlen", mcpkit::MCPBridge::realHomeDirectory());
}

std::optional<PellamStoredAnswer> PellamCloudAccount::loadStored(const SettingsStore& defaults) {
    const std::optional<std::string> bytes = defaults.stringValue(kStoredKey);
    if (!bytes || bytes->empty()) return std::nullopt;
    try {
        return PellamStoredAnswer::fromData(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;  // an entry that does not decode is as good as none; it stays
    }
}

void PellamCloudAccount::start(const std::optional<std::string>& handedKey) {
    if (started_ || stopped_) return;
    started_ = true;
    // Needed even without a key: setHasKey() writes the marker only on a change, so one left by an
    // earlier run would otherwise stay.
    writeProviderMarker();
    // Instead of the launch check: a check running now would make the save do nothing.
    if (handedKey) {
        saveKey(*handedKey);
        return;
    }
    refreshIfStale(kLaunchAge);
}

void PellamCloudAccount::stop() {
    stopped_ = true;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    // A run stopped before it posts never reaches the function that clears the flag, so it is
    // cleared here.
    if (checking_) setChecking(false);
}

void PellamCloudAccount::applicationBecameActive() { refreshIfStale(kActivationAge); }

void PellamCloudAccount::hourlyTick() { refreshIfStale(kTimerAge); }

void PellamCloudAccount::refreshIfStale(std::chrono::seconds olderThan) {
    if (!hasKey_ || checking_ || stopped_) return;
    const TimePoint now = options_.clock();
    // A failure "in the future" means the clock was set back: it holds nothing off.
    if (lastFailure_ && *lastFailure_ <= now && now - *lastFailure_ < kFailureHoldOff) return;
    // An answer 2400 s old is asked for again on activation (limit 1800 s) but not by the hourly
    // tick (limit 21600 s). Without a stored answer the age does not matter and the check goes
    // ahead.
    if (stored_ && now - stored_->receivedAt < olderThan) return;
    check(false);
}

void PellamCloudAccount::check(bool userInitiated) {
    if (!hasKey_ || checking_ || stopped_) return;
    setChecking(true);
    // The work function gets copies and not `this`, so the worker reads no field that the main
    // thread may be changing.
    KeychainSecretCache* cache = options_.keyCache;
    const Fetch fetch = options_.fetch;
    startWork(
        [cache, fetch, userInitiated](std::stop_token stop) {
            Outcome outcome;
            outcome.read = userInitiated ? cache->read() : cache->readWithoutPrompt();
            // Without a key there is nothing to ask; the switch below tells the reasons apart.
            if (outcome.read.kind != KeychainSecret::ReadResult::Kind::key) return outcome;
            askService(outcome, fetch, outcome.read.key, stop);
            return outcome;
        },
        [this](const Outcome& outcome) {
            using Kind = KeychainSecret::ReadResult::Kind;
            // Only a key that was read leads to apply(). A keychain problem therefore sets no
            // lastFailure_ and keeps the stored answer, and the next trigger may try again without
            // the hold-off.
            switch (outcome.read.kind) {
            case Kind::key:
                apply(outcome);
                break;
            case Kind::missing:  // deleted outside the application
                forgetKey();
                break;
            case Kind::failed:
                setProblem(PellamProblem::keychain(KeychainSecret::StoreError(outcome.read.status).message()));
                break;
            case Kind::needsPermission:
                setProblem(PellamProblem::needsKeychainPermission());
                break;
            }
            // Cleared last, so a slot called directly by the signals above still finds checking()
            // true and cannot start a second run.
            setChecking(false);
        });
}

void PellamCloudAccount::saveKey(const std::string& text) {
    if (checking_ || stopped_) return;
    const std::optional<std::string> key = normalizedPellamKey(text);
    if (!key) {
        setProblem(PellamProblem::notAKey());
        return;
    }
    KeychainSecretCache* cache = options_.keyCache;
    try {
        // Stored before any other state changes: when this throws, the former key, its answer and
        // the catalogue stay, and only the problem is set.
        cache->secret().store(*key);
    } catch (const KeychainSecret::StoreError& error) {
        setProblem(PellamProblem::keychain(error.message()));
        return;
    } catch (const std::exception& error) {
        setProblem(PellamProblem::keychain(error.what()));
        return;
    }
    // Keeps the cache in step with the item just written, since check() reads the key through it.
    cache->setCached(*key);
    setHasKey(true);
    // Also when a key replaces a key: the catalogue may differ per account.
    invalidateCatalog();
    setStored(std::nullopt);
    lastFailure_.reset();
    setProblem(std::nullopt);
    setChecking(true);
    const Fetch fetch = options_.fetch;
    startWork(
        [fetch, key = *key](std::stop_token stop) {
            Outcome outcome;
            // The key at hand is used directly, so this run needs no keychain read.
            outcome.read = KeychainSecret::ReadResult::found(key);
            askService(outcome, fetch, key, stop);
            return outcome;
        },
        [this, cache](const Outcome& outcome) {
            apply(outcome);
            setChecking(false);
            // saveKey() cleared problem_ before the run, so a rejection found here belongs to the
            // new key. A rejection met by check() does not delete the key.
            if (problem_ && problem_->kind == PellamProblem::Kind::keyRejected) {
                // A key the service refuses is not kept; the refusal stays on show.
                try {
                    cache->secret().remove();
                } catch (const std::exception&) {
                }
                cache->clearCached();
                // forgetKey() would not do here, because it also clears the problem.
                setHasKey(false);
            }
        });
}

void PellamCloudAccount::removeKey() {
    KeychainSecretCache* cache = options_.keyCache;
    try {
        cache->secret().remove();  // an item already gone is no failure
    } catch (const KeychainSecret::StoreError& error) {
        // The cache and hasKey_ are left alone, because the item may still be in the keychain.
        setProblem(PellamProblem::keychain(error.message()));
        return;
    }
    cache->clearCached();
    forgetKey();
}

void PellamCloudAccount::apply(const Outcome& outcome) {
    // A cancelled request says nothing about the key or the service, so the answer, the problem
    // and the hold-off stay as they are.
    if (outcome.cancelled) return;
    if (outcome.me) {
        setStored(PellamStoredAnswer{*outcome.me, options_.clock()});
        setProblem(std::nullopt);
        lastFailure_.reset();
        return;
    }
    if (!outcome.failure) return;
    // Starts the 300 s in which refreshIfStale() asks nothing. The last good answer is kept
    // through a failure, except when the service rejects the key.
    lastFailure_ = options_.clock();
    setProblem(*outcome.failure);
    if (outcome.failure->kind == PellamProblem::Kind::keyRejected) setStored(std::nullopt);
}

void PellamCloudAccount::startWork(std::function<Outcome(std::stop_token)> work,
                                   std::function<void(const Outcome&)> done) {
    // The checking flag lets one run at a time; the one before has posted its result already.
    if (worker_.joinable()) worker_.join();
    worker_ = std::jthread([work = std::move(work), done = std::move(done), poster = options_.poster](std::stop_token stop) {
        Outcome outcome = work(stop);
        // A result that comes after the stop request is dropped on the worker and never posted.
        if (stop.stop_requested()) return;
        poster([done, outcome = std::move(outcome)] { done(outcome); });
    });
}

void PellamCloudAccount::forgetKey() {
    setHasKey(false);
    setStored(std::nullopt);
    setProblem(std::nullopt);
    lastFailure_.reset();
}

void PellamCloudAccount::setHasKey(bool value) {
    const bool before = hasKey_;
    hasKey_ = value;
    emit hasKeyChanged();
    // Replacing one key with another ends here, as the value was true before; that is why
    // saveKey() empties the catalogue itself.
    if (before == value) return;
    invalidateCatalog();
    writeProviderMarker();
}

void PellamCloudAccount::setStored(std::optional<PellamStoredAnswer> value) {
    stored_ = std::move(value);
    if (options_.defaults) {
        std::optional<std::string> bytes;
        if (stored_) {
            try {
                bytes = stored_->encodedData();
            } catch (const std::exception&) {
                // The answer stays in memory, but its entry is removed below, so the next launch
                // does not load an older answer in its place.
                bytes.reset();
            }
        }
        if (bytes)
            options_.defaults->setString(kStoredKey, *bytes);
        else
            options_.defaults->remove(kStoredKey);
    }
    emit storedChanged();
}

void PellamCloudAccount::setChecking(bool value) {
    checking_ = value;
    emit checkingChanged();
}

void PellamCloudAccount::setProblem(std::optional<PellamProblem> value) {
    problem_ = std::move(value);
    emit problemChanged();
}

void PellamCloudAccount::invalidateCatalog() {
    if (options_.catalogCache) options_.catalogCache->invalidate();
}

void PellamCloudAccount::writeProviderMarker() {
    mcpkit::MCPProviderSet providers;
    if (hasKey_) providers.insert(mcpkit::MCPProvider::pellam);
    try {
        mcpkit::MCPProviderMarker::write(providers, options_.markerPath);
    } catch (const std::exception&) {
        // A marker that cannot be written is only reported; the key and the account state are not
        // affected.
        std::fputs("Orvik: could not update provider marker.\n", stderr);
    }
}

}  // namespace tavlen
