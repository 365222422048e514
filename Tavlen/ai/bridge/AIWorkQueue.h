#pragma once
// Long AI work that shares one engine with the user (exports, transcriptions, translations)
// waits in a lane of its kind until the lane's previous AI job has ended and the engine is idle.
// Lanes are independent; within one, jobs start strictly in the order they were submitted.
// Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"

#include <QObject>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace tavlen {

class AIWorkQueue : public QObject {
    Q_OBJECT

public:
    enum class Lane { exportVideo, transcription, translation };
    static constexpr std::array<Lane, 3> lanes{Lane::exportVideo, Lane::transcription, Lane::translation};
    static std::string_view rawValue(Lane lane);
    static std::optional<Lane> laneFromRaw(std::string_view raw);
    // How often waiting jobs look for a freed lane.
    static constexpr int pumpMilliseconds = 500;

    explicit AIWorkQueue(AIJobs& jobs, QObject* parent = nullptr);
    ~AIWorkQueue() override;

    // Whether the lane's engine is busy with other work (the user's own export, say); an engine
    // without a test counts as free.
    void setEngineTest(Lane lane, std::function<bool()> isFree) { engines_[index(lane)] = std::move(isFree); }

    bool canStart(Lane lane);
    bool engineIsFree(Lane lane) const;
    // Starts the job now (no answer) or puts it in line (its 1-based place in its lane).
    std::optional<int> submit(const std::string& jobID, Lane lane, std::function<void()> start);
    std::optional<int> position(const std::string& jobID) const;
    bool cancelWaiting(const std::string& jobID);
    bool isPumping() const;

    // The cancel action of a queued job: withdrawn while it waits, else `cancelStarted` stops its work.
    static std::function<void()> cancelAction(AIWorkQueue& queue, std::weak_ptr<AIJobs::Job> job,
                                              std::shared_ptr<bool> started, std::function<void()> cancelStarted);

private:
    struct Entry {
        std::string jobID;
        Lane lane{};
        std::function<void()> start;
    };
    static std::size_t index(Lane lane) { return static_cast<std::size_t>(lane); }
    bool activeRunning(Lane lane) const;
    void schedulePump();
    void pumpPass();

    AIJobs& jobs_;
    std::vector<Entry> waiting_;
    std::map<Lane, std::string> active_;
    std::array<std::function<bool()>, 3> engines_;
    QTimer* pump_ = nullptr;
};

}  // namespace tavlen
