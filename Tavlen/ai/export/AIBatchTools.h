#pragma once
// compress_videos and burn_subtitles put the AI's videos on the user's own Compress Video and
// Burn In Subtitles queues as one AI job; convert_subtitles converts subtitle files on a worker
// thread of its own, so a long list never holds the main thread. Main thread only, apart from
// that worker.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/tools/EncodeItem.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

class AIWorkspace;
class EncodeQueue;
struct FFmpegRuntime;

class AIBatchTools : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t mostVideos = 50;
    static constexpr std::size_t mostSubtitleFiles = 200;

    AIBatchTools(AIJobs& jobs, AIWorkspace& workspace, QObject* parent = nullptr);
    ~AIBatchTools() override;
    void install(AIToolRouter& router);

    // The queues the batches go to (the application's two pages unless a test hands others).
    void setQueues(EncodeQueue* compress, EncodeQueue* burnIn) {
        compress_ = compress;
        burnIn_ = burnIn;
    }

    using Pair = std::pair<std::filesystem::path, std::optional<BurnInRequest>>;
    static std::optional<double> batchProgress(const std::vector<platform::Uuid>& ids, const EncodeQueue& queue);
    // The job's end once every item has ended (the items still listed, how many were cleared).
    void finishBatch(AIJobs::Job& job, const std::vector<EncodeItem>& items, int missing,
                     const std::optional<AICallContext>& context) const;
    mcpkit::JSONValue outputResultJSON(const EncodeItem& item, const std::optional<AICallContext>& context) const;

private:
    void compressVideos(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void burnSubtitles(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void convertSubtitles(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    AIToolResult queueEncodeBatch(const std::vector<Pair>& pairs, EncodeQueue& queue, AIJobs::Kind kind,
                                  const AIToolArguments& arguments, const AICallContext& context,
                                  const FFmpegRuntime& runtime);
    void watchBatch(std::weak_ptr<AIJobs::Job> job, std::vector<platform::Uuid> ids, EncodeQueue* queue,
                    AICallContext context);
    EncodeQueue& compressQueue() const;
    EncodeQueue& burnInQueue() const;

    AIJobs& jobs_;
    AIWorkspace& workspace_;
    EncodeQueue* compress_ = nullptr;
    EncodeQueue* burnIn_ = nullptr;
};

}  // namespace tavlen
