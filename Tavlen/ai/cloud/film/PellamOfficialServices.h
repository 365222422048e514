#pragma once
// What every step of an official film shot needs of the application: the open projects, the AI's
// workspace, jobs, permissions and confirmations, the cloud account, the spend store, the
// generation runs' services, the idempotency registry and the run's store of prepared work.
// Made once by the generate tool; outlives every call, job and run of the official path.
#include "Tavlen/cloud/film/PellamOfficialPrepared.h"

#include <chrono>
#include <functional>

class QObject;

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIJobs;
class AIReadGrants;
class AIWorkspace;
class MediaToolchain;
class OpenProjects;
class PellamAccount;
class PellamGenerationRequests;
class PellamSpendStore;
struct PellamGenerationServices;

struct PellamOfficialServices {
    OpenProjects* projects = nullptr;
    AIWorkspace* workspace = nullptr;
    AIJobs* jobs = nullptr;
    AIAccessStore* access = nullptr;
    AIConfirmations* confirmations = nullptr;
    AIReadGrants* grants = nullptr;
    // The key, the cached account id, the catalogue and the quote. Null: every official call
    // answers that there is no Pellam key and changes nothing.
    PellamAccount* account = nullptr;
    PellamSpendStore* spend = nullptr;
    // post, api, readKey, activity, followUps, sleep, clock, needsNormalizing of the runs.
    PellamGenerationServices* run = nullptr;
    PellamGenerationRequests* requests = nullptr;  // PellamGenerationRequests::shared() in the application
    PellamOfficialPrepared* prepared = nullptr;    // PellamOfficialPrepared::shared() in the application
    MediaToolchain* toolchain = nullptr;           // whose ffmpeg the submission and re-encoding wait for
    QObject* waits = nullptr;                      // owns the engine waits; destroying it ends them
    // The present time (the system clock unless a test sets another).
    std::function<PellamOfficialPrepared::Clock::time_point()> now;

    PellamOfficialPrepared::Clock::time_point present() const {
        return now ? now() : PellamOfficialPrepared::Clock::now();
    }
};

}  // namespace tavlen
