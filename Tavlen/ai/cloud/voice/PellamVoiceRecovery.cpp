#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/system/Uuid.h"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <variant>

namespace tavlen {

namespace fs = std::filesystem;

// Tickets in call order: a save takes its copy and its ticket together, then waits until every
// earlier ticket has been served, so the file always ends with the copy of the last save called.
struct PellamVoiceRecovery::SaveChain {
    std::mutex lock;
    std::condition_variable turn;
    std::uint64_t issued = 0;
    std::uint64_t serving = 0;
};

namespace {

// The voice as the record keeps it: the cloud voice's id, the on-device voice's name or the
// system voice's display name.
std::string voiceRecoveryVoiceText(const AIVoiceChoice& choice) {
    return std::visit(
        [](const auto& engine) -> std::string {
            using Engine = std::decay_t<decltype(engine)>;
            if constexpr (std::is_same_v<Engine, AIVoiceChoice::System>)
                return engine.voice.name;
            else
                return engine.voice;
        },
        choice.engine);
}

bool voiceRecoveryWhole(const std::optional<double>& number, double least, double most) {
    return !number || (std::isfinite(*number) && *number >= least && *number <= most);
}

// The recorded request keeps what the tool accepted; a value the tool would have refused means
// the file was changed by hand, and a resume does not guess what was meant.
void voiceRecoveryCheckRequest(const PellamVoiceCheckpoint::Input& recorded, const fs::path& file) {
    bool fine = !recorded.maxLines || *recorded.maxLines == 1 || *recorded.maxLines == 2;
    for (const PellamVoiceCheckpoint::Line& line : recorded.lines)
        fine = fine && !line.text.empty() && voiceRecoveryWhole(line.start, 0, 1e9);
    fine = fine && voiceRecoveryWhole(recorded.cloneStart, 0, 1e9) && voiceRecoveryWhole(recorded.cloneSeconds, 5, 30);
    fine = fine && (!recorded.audioTrack || *recorded.audioTrack < 1'000'000);
    if (!fine) throw PellamVoiceCheckpoint::CorruptFile(file);
}

}  // namespace

PellamVoiceRecovery::PellamVoiceRecovery(fs::path file, PellamVoiceCheckpoint value)
    : file(std::move(file)), value(std::move(value)), chain_(std::make_shared<SaveChain>()) {}

std::unique_ptr<PellamVoiceRecovery> PellamVoiceRecovery::make(const AIVoiceoverInput& input,
                                                               const VideoEditProject& project,
                                                               const PellamVoicePlan& plan, fs::path file) {
    PellamVoiceCheckpoint checkpoint;
    checkpoint.version = 1;
    checkpoint.id = platform::Uuid::random();

    PellamVoiceCheckpoint::Input& recorded = checkpoint.input;
    for (const VoiceoverLine& line : input.lines) recorded.lines.push_back({line.text, line.start});
    recorded.language = input.language;
    recorded.voice = voiceRecoveryVoiceText(input.choice);
    recorded.note = input.choice.note;
    recorded.speed = input.speed;
    if (input.clone) {
        recorded.cloneURL = FileURL::fromPath(input.clone->url);
        recorded.cloneStart = input.clone->start;
        recorded.cloneSeconds = input.clone->seconds;
    }
    if (input.target.kind == TrackDropTarget::Kind::audio) recorded.audioTrack = input.target.index;
    recorded.subtitles = input.subtitles;
    if (input.maxLines) recorded.maxLines = *input.maxLines;
    recorded.folder = FileURL::fromPath(input.folder);
    recorded.playhead = project.clock().time();

    if (const auto& document = project.documentURL())
        checkpoint.projectPath = mcpkit::MCPBridge::standardizedPath(document->string());
    checkpoint.projectToken = projectToken(project);
    checkpoint.plan = plan;
    checkpoint.batches.assign(plan.batches.size(), PellamVoiceCheckpoint::Batch{});
    return std::make_unique<PellamVoiceRecovery>(std::move(file), std::move(checkpoint));
}

PellamVoiceRecovery PellamVoiceRecovery::load(const fs::path& file) {
    PellamVoiceCheckpoint value = run(MediaRead::voice(), [file] { return PellamVoiceCheckpoint::load(file); }).get();
    return PellamVoiceRecovery(file, std::move(value));
}

void PellamVoiceRecovery::save() const {
    const std::shared_ptr<SaveChain> chain = chain_;
    std::unique_lock guard(chain->lock);
    PellamVoiceCheckpoint snapshot = value;
    const fs::path target = file;
    const std::uint64_t ticket = chain->issued++;
    chain->turn.wait(guard, [&] { return chain->serving == ticket; });
    guard.unlock();
    // The next save's turn comes however this one ends.
    struct Served {
        SaveChain& chain;
        ~Served() {
            {
                std::lock_guard done(chain.lock);
                ++chain.serving;
            }
            chain.turn.notify_all();
        }
    } served{*chain};
    try {
        run(MediaRead::voice(), [&snapshot, &target] { snapshot.write(target); }).get();
    } catch (...) {
        throw PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage::checkpoint, std::current_exception());
    }
    // Told before the next save may write, so the snapshots reach the listener in order too.
    if (onSaved) onSaved(snapshot);
}

std::string PellamVoiceRecovery::projectToken(const VideoEditProject& project) {
    return appProjectToken(project.documentGeneration());
}

bool PellamVoiceRecovery::belongsByPath(const VideoEditProject& project) const {
    const auto& document = project.documentURL();
    if (!document || !value.projectPath) return false;
    return mcpkit::MCPBridge::standardizedPath(document->string()) == *value.projectPath;
}

AIVoiceoverInput PellamVoiceRecovery::input(const VideoEditProject& project) const {
    if (!belongsByPath(project) && value.projectToken != projectToken(project)) throw AIToolError(otherProjectText);
    const PellamVoiceCheckpoint::Input& recorded = value.input;
    voiceRecoveryCheckRequest(recorded, file);

    AIVoiceoverInput request;
    for (const PellamVoiceCheckpoint::Line& line : recorded.lines) request.lines.push_back({line.text, line.start});
    request.speed = recorded.speed;
    request.language = recorded.language;
    request.subtitles = recorded.subtitles;
    if (recorded.maxLines) request.maxLines = static_cast<int>(*recorded.maxLines);
    // The load checked that the folder is a file URL.
    request.folder = FileURL::toPath(recorded.folder).value_or(fs::path());
    request.requestedVoice = recorded.voice;
    request.choice = AIVoiceChoice{AIVoiceChoice::Pellam{recorded.voice}, 1.0, recorded.note};
    if (recorded.cloneURL) {
        const std::optional<fs::path> source = FileURL::toPath(*recorded.cloneURL);
        // Only a file on this computer is ever sent as a voice to clone.
        if (!source) throw PellamVoiceCheckpoint::CorruptFile(file);
        request.clone = AIVoiceoverInput::Clone{*source, recorded.cloneStart.value_or(0), recorded.cloneSeconds.value_or(10)};
    }
    request.target = recorded.audioTrack ? TrackDropTarget::audio(*recorded.audioTrack) : TrackDropTarget::newAudioBottom();
    // The project handed in is the run's own from now on, whatever generation it was recorded at.
    request.generation = project.documentGeneration();
    return request;
}

std::vector<fs::path> PellamVoiceRecovery::outputURLs(const std::map<std::int64_t, PellamVoiceCheckpoint::Output>& outputs) {
    std::vector<fs::path> files;
    files.reserve(outputs.size());
    for (const auto& [line, output] : outputs)
        if (std::optional<fs::path> path = FileURL::toPath(output.url)) files.push_back(std::move(*path));
    return files;
}

}  // namespace tavlen
