#include "Tavlen/ai/cloud/voice/PellamVoiceResume.h"

#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

namespace {

constexpr std::array<std::string_view, 4> kVoiceResumeKeys{"resume", "generate_missing", "project", "confirm_token"};

// The reader's own words reach the AI: a record that cannot be read, decoded or trusted ends the
// call with them, not as a failure of Orvik.
template <typename F>
auto voiceResumeWorded(F work) -> decltype(work()) {
    try {
        return work();
    } catch (const AIToolError&) {
        throw;
    } catch (const std::exception& error) {
        throw AIToolError(error.what());
    }
}

}  // namespace

std::optional<AIToolResult> resumeVoiceover(const AIToolArguments& arguments, VideoEditProject& project,
                                            const AICallContext& context, AIWorkspace& workspace,
                                            const PellamVoiceResume::Start& start) {
    const std::optional<std::string> resume = arguments.string("resume", PellamVoiceResume::mostPathBytes);
    if (!resume) {
        if (arguments.member("generate_missing")) throw AIToolError(PellamVoiceResume::generateMissingAloneText);
        return std::nullopt;
    }
    if (const JSONValue::Object* members = arguments.raw.objectValue())
        for (const auto& [key, value] : *members)
            if (std::find(kVoiceResumeKeys.begin(), kVoiceResumeKeys.end(), key) == kVoiceResumeKeys.end())
                throw AIToolError(PellamVoiceResume::onlyResumeKeysText);

    // The record's identity: the same file through any link or spelling of its path.
    const fs::path file = AIReadGrants::resolved(workspace.fileURL(*resume, context));
    const auto& active = PellamVoiceoverRun::activeJobs();
    if (auto running = active.find(file.string()); running != active.end())
        return AIToolResult::ok(JSONValue::object(
            {{"status", "started"}, {"job_id", running->second}, {"recovery_file", file.string()}}));

    if (auto question = workspace.requireReadAccess({file}, PellamVoiceResume::readRecordVerb, arguments, &project, context))
        return question;

    auto recovery = std::make_unique<PellamVoiceRecovery>(
        file, voiceResumeWorded([&] { return PellamVoiceRecovery::load(file).value; }));
    AIVoiceoverInput input = voiceResumeWorded([&] { return recovery->input(project); });
    // The record is a file anyone could have edited: before it leads a run to write or send
    // anything, the places it names must be the AI's own.
    voiceResumeWorded([&] { recovery->value.checkPlaces(file, workspace.ownedFolders(&project, context)); });

    std::vector<fs::path> reads;
    for (const PellamVoiceCheckpoint::Batch& batch : recovery->value.batches)
        if (batch.rawFile)
            if (std::optional<fs::path> path = FileURL::toPath(*batch.rawFile)) reads.push_back(std::move(*path));
    for (fs::path& output : PellamVoiceRecovery::outputURLs(recovery->value.outputs)) reads.push_back(std::move(output));

    const bool generateMissing = arguments.boolean("generate_missing").value_or(false);
    // New cloud jobs send the voice to clone again; without any, it is not read.
    if (generateMissing && !recovery->value.batchesToGenerate().empty() && input.clone) reads.push_back(input.clone->url);
    if (auto question = workspace.requireReadAccess(reads, PellamVoiceResume::readAudioVerb, arguments, &project, context))
        return question;

    return start(std::move(input), std::move(recovery), generateMissing, arguments.string("confirm_token"));
}

}  // namespace tavlen
