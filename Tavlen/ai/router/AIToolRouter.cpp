#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"

#include "mcp-kit/MCPArgumentCheck.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
namespace MCPBridge = mcpkit::MCPBridge;

namespace {

constexpr std::size_t kMostClientNameBytes = 80;
constexpr std::uint64_t kSerializedMask = 0x59FFFFFFFFFFCEULL;
constexpr std::uint64_t kPresentsEditorMask = 0x180BFFFFE60000ULL;
constexpr std::uint64_t kStartsRoundMask = 0x80BFFFFEE0000ULL;

bool bit(std::uint64_t mask, MCPToolName tool) { return ((mask >> mcpkit::index(tool)) & 1U) != 0; }

AIToolRouter::Answer refusal(std::string_view text) { return {MCPBridge::textResult(text, true), std::nullopt}; }

// Arguments that cannot be read count as absent.
template <class Read>
auto quietly(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const AIToolError&) {
        return std::nullopt;
    }
}

}  // namespace

// The completion of the last call chained under a key; later calls under the key wait for it.
struct AIToolRouter::Tail {
    bool done = false;
    std::vector<std::function<void()>> waiters;

    void whenDone(std::function<void()> next) {
        if (done)
            next();
        else
            waiters.push_back(std::move(next));
    }
    void complete() {
        done = true;
        auto waiting = std::move(waiters);
        for (auto& next : waiting) next();
    }
};

AIToolRouter::Policy AIToolRouter::Policy::of(MCPToolName tool) {
    return {bit(kSerializedMask, tool), bit(kPresentsEditorMask, tool), bit(kStartsRoundMask, tool)};
}

AIToolError AIToolRouter::notAvailable(MCPToolName tool) {
    return AIToolError("Not done: the tool " + std::string(mcpkit::rawValue(tool)) +
                       " is not available in this build of Orvik yet. Nothing was done or changed. Tell the user "
                       "that this Orvik cannot do it yet.");
}

AIToolRouter::AIToolRouter() {
    for (std::size_t i = 0; i < mcpkit::kToolCount; ++i) {
        const auto tool = static_cast<MCPToolName>(i);
        bodies_[i] = [tool](const Call&, const AICallContext&, Done done) { done(notAvailable(tool)); };
    }
}

void AIToolRouter::setBody(MCPToolName tool, Body body) { bodies_[mcpkit::index(tool)] = std::move(body); }

std::string AIToolRouter::clientDisplayName(std::string_view client) {
    const std::string l = lower(client);
    auto has = [&](std::string_view part) { return l.find(part) != std::string::npos; };
    if (has("claude-code") || has("claude code")) return "Claude Code";
    if (has("claude")) return "Claude";
    if (has("codex")) return "Codex";
    if (has("cursor")) return "Cursor";
    if (has("chatgpt") || has("openai")) return "ChatGPT";
    // Any other name is shown as it came, in the activity banner and the sidebar: bounded.
    return platform::text::middleElided(client, kMostClientNameBytes);
}

bool AIToolRouter::callUsesProject(MCPToolName tool, const JSONValue& arguments) {
    const AIToolArguments args{arguments};
    auto given = [&](std::string_view key) { return args.member(key) != nullptr; };
    auto flag = [&](std::string_view key) { return quietly([&] { return args.boolean(key); }); };
    auto text = [&](std::string_view key) { return quietly([&] { return args.string(key); }); };
    switch (tool) {
    case MCPToolName::getStatus:
    case MCPToolName::openFolder:
    case MCPToolName::readDocument:
    case MCPToolName::recipes:
    case MCPToolName::saveRecipe:
    case MCPToolName::manageFiles:
    case MCPToolName::openProject:
    case MCPToolName::newProject:
    case MCPToolName::closeProject:
    case MCPToolName::findAudio:
    case MCPToolName::compressVideos:
    case MCPToolName::burnSubtitles:
    case MCPToolName::convertSubtitles:
    case MCPToolName::getJob:
    case MCPToolName::cancelJob:
    case MCPToolName::getSettings:
    case MCPToolName::setSettings: return false;
    case MCPToolName::setView: return given("project");
    case MCPToolName::look: return !given("file") && !given("files");
    case MCPToolName::listen:
    case MCPToolName::transcribe: return !given("file");
    case MCPToolName::addVoiceover: return flag("download_voices") != true;
    case MCPToolName::recordScreen: {
        const std::string action = lower(text("action").value_or(""));
        if (action == "start") return flag("add_to_timeline") != false;
        return addsAnUnfinishedRecording(arguments);
    }
    case MCPToolName::generateMedia:
        return flag("prepare_references") == true || given("film") || given("prepared_references") ||
               given("quote_token") || given("seam_review");
    default: return true;
    }
}

bool AIToolRouter::addsAnUnfinishedRecording(const JSONValue& arguments) {
    const AIToolArguments args{arguments};
    auto text = [&](std::string_view key) { return quietly([&] { return args.string(key); }); };
    return lower(text("action").value_or("")) == "resolve" && lower(text("decision").value_or("")) == "add";
}

std::optional<std::string> AIToolRouter::lastOpened(const std::string& session) const {
    return ownership_.lastOpened(session);
}

std::optional<std::chrono::steady_clock::time_point> AIToolRouter::lastCall(const std::string& session) const {
    auto it = ownership_.lastCall.find(session);
    if (it == ownership_.lastCall.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> AIToolRouter::projectArgument(const Call& call) const {
    return quietly([&] { return call.arguments.string("project"); });
}

std::string AIToolRouter::mainProject() const {
    if (projects_.mainProjectID)
        if (auto main = projects_.mainProjectID()) return *main;
    return "p1";
}

std::string AIToolRouter::keyProject(const std::string& session) const {
    // The session's latest project, open or not: a call for a closed one waits behind its own
    // key and is refused when it runs.
    return lastOpened(session).value_or(mainProject());
}

std::vector<std::string> AIToolRouter::openedProjects(const std::string& session) const {
    std::vector<std::string> open;
    if (auto it = ownership_.opened.find(session); it != ownership_.opened.end())
        for (const std::string& id : it->second)
            if (projects_.isOpen && projects_.isOpen(id)) open.push_back(id);
    return open;
}

void AIToolRouter::handleToolCall(const MCPBridge::Request& request, std::function<bool()> onStart, Reply answer) {
    // Every refusal, also those given before the body runs, repeats a long or control-character
    // argument as a quote, never whole or raw.
    Reply reply = [answer = std::move(answer), arguments = request.arguments](Answer given) {
        if (const JSONValue* isError = given.result["isError"]; isError && isError->boolValue() == true)
            given.result = AIArgumentBounds::withArgumentsQuoted(given.result, arguments);
        answer(std::move(given));
    };
    if (request.bridge != MCPBridge::version)
        return reply(refusal(
            "This Orvik and its AI helper come from different versions. Ask the user to restart the AI app."));
    const auto tool = mcpkit::toolNameFromRaw(request.tool);
    if (!tool)
        return reply(refusal("This Orvik does not have the tool " + AIArgumentBounds::quotedArgument(request.tool) +
                             ". Ask the user to update Orvik."));
    if (auto problem = mcpkit::MCPArgumentCheck::problem(*tool, request.arguments)) return reply(refusal(*problem));
    // Before anything copies or reads them: a text or time out of its bounds ends the call here.
    std::vector<AIArgumentBounds::HeldTime> heldTimes;
    if (auto outOfBounds = AIArgumentBounds::refusal(*tool, request.arguments, &heldTimes))
        return reply({outOfBounds->resultJSON(), std::nullopt});
    // The project a call names is read by the text reader before any key or resolution uses it;
    // one it refuses (a list, an object, true) is refused here in its words, not taken as absent,
    // which would edit the session's latest project instead of the one the AI meant.
    try {
        (void)AIToolArguments{request.arguments}.string("project");
    } catch (const AIToolError& error) {
        return reply({error.resultJSON(), std::nullopt});
    }

    auto call = std::make_shared<Call>();
    call->tool = *tool;
    call->heldTimes = std::move(heldTimes);
    call->arguments = AIToolArguments{AIArgumentBounds::withTimesHeld(
        AIArgumentBounds::withoutNulls(*tool, request.arguments).value_or(request.arguments), call->heldTimes)};
    call->policy = Policy::of(*tool);
    call->request = request;
    call->session = request.session.value_or("anonymous");
    call->client = clientDisplayName(request.client.value_or("AI"));
    ownership_.lastCall[call->session] = now_();

    if (!call->policy.serialized) return runToolCall(call, onStart, std::move(reply));
    runSerialized(std::move(call), std::move(onStart), std::move(reply));
}

void AIToolRouter::runSerialized(std::shared_ptr<Call> call, std::function<bool()> onStart, Reply reply) {
    const std::string switchKey = "switch:" + call->session;
    if (call->tool == MCPToolName::openProject || call->tool == MCPToolName::newProject)
        return chain(call, {switchKey}, std::move(onStart), std::move(reply));
    if (call->tool == MCPToolName::closeProject) {
        std::vector<std::string> keys{switchKey};
        if (auto project = projectArgument(*call)) keys.push_back("project:" + *project);
        return chain(call, std::move(keys), std::move(onStart), std::move(reply));
    }
    if (!callUsesProject(call->tool, call->request.arguments))
        return chain(call, {"session:" + call->session}, std::move(onStart), std::move(reply));
    if (auto project = projectArgument(*call))
        return chain(call, {"project:" + *project}, std::move(onStart), std::move(reply));
    // The key names the project a pending switch of the session produces.
    auto pick = [this, call, onStart = std::move(onStart), reply = std::move(reply)]() mutable {
        chain(call, {"project:" + keyProject(call->session)}, std::move(onStart), std::move(reply));
    };
    auto pending = tails_.find(switchKey);
    if (pending == tails_.end()) return pick();
    pending->second->whenDone(std::move(pick));
}

void AIToolRouter::chain(std::shared_ptr<Call> call, std::vector<std::string> keys, std::function<bool()> onStart,
                         Reply reply) {
    std::vector<std::shared_ptr<Tail>> earlier;
    for (const std::string& key : keys)
        if (auto it = tails_.find(key); it != tails_.end()) earlier.push_back(it->second);
    auto completion = std::make_shared<Tail>();
    for (const std::string& key : keys) tails_[key] = completion;

    auto run = [this, call, keys, onStart = std::move(onStart), reply = std::move(reply), completion]() mutable {
        runToolCall(call, onStart, [this, keys, reply = std::move(reply), completion](Answer answer) {
            reply(std::move(answer));
            completion->complete();
            // A key whose last call has ended holds nothing for later calls: it is not kept.
            for (const std::string& key : keys)
                if (auto it = tails_.find(key); it != tails_.end() && it->second == completion) tails_.erase(it);
        });
    };
    // Wait for each earlier tail in turn, then run.
    auto stepper = std::make_shared<std::function<void(std::size_t)>>();
    *stepper = [earlier, run = std::move(run), weak = std::weak_ptr(stepper)](std::size_t index) mutable {
        if (index == earlier.size()) return run();
        auto self = weak.lock();
        earlier[index]->whenDone([self, index] { (*self)(index + 1); });
    };
    (*stepper)(0);
}

void AIToolRouter::runToolCall(const std::shared_ptr<Call>& call, const std::function<bool()>& onStart, Reply reply) {
    if (onStart && !onStart()) return reply(refusal(droppedText));

    AICallContext context;
    context.session = call->session;
    context.client = call->client;
    std::optional<std::string> resolved;
    if (callUsesProject(call->tool, call->request.arguments)) {
        std::string id;
        bool claim = false;
        if (projects_.resolve) {
            // A settled project is named outright: the session's stamp from an earlier run does not apply.
            const std::optional<std::string> settled =
                projects_.settled ? projects_.settled(call->tool, call->request.arguments) : std::nullopt;
            AIProjectResolution resolution =
                settled ? projects_.resolve(settled, std::nullopt, call->session)
                        : projects_.resolve(projectArgument(*call), call->request.project, call->session);
            if (resolution.kind == AIProjectResolution::Kind::refused) return reply(refusal(resolution.value));
            id = resolution.value;
            claim = resolution.kind == AIProjectResolution::Kind::unowned;
        } else {
            id = projectArgument(*call).value_or(keyProject(call->session));
        }
        if (!projects_.isOpen || !projects_.isOpen(id))
            return reply(refusal("Not done: project " + id + " is not open in Orvik. Nothing was changed."));
        resolved = id;
        call->contextProject = id;
        context.projectID = id;
        // The takeover stands even when the Stop refusal follows.
        if (claim && projects_.claim) projects_.claim(id, call->session, call->client);
        AIRound& round = rounds_.round(id);
        if (auto stopped = round.refusalAfterStop()) return reply(refusal(*stopped));
        round.touch(call->request.client);
    } else {
        // Rounds stay open while their session works through calls that name no project; the
        // body works on the session's latest open project, else the main window's.
        const std::vector<std::string> open = openedProjects(call->session);
        for (const std::string& id : open) rounds_.round(id).keepWorking();
        call->contextProject = open.empty() ? mainProject() : open.back();
    }
    // Stop on a project halts what its calls start; what a call without a project starts stops
    // with the main window's project, whichever project its body works on.
    context.stopProjectID = resolved ? *resolved : mainProject();

    // The body may end at once or later; either way the answer is built once.
    auto answered = std::make_shared<bool>(false);
    auto finish = [this, call, resolved, context, reply, answered](BodyEnd end) {
        if (*answered) return;
        *answered = true;
        auto* error = std::get_if<AIToolError>(&end);
        if (callEnded_) callEnded_(*call, !error && !std::get<AIToolResult>(end).isError);
        // What a failure repeats of a long argument comes back shortened.
        const JSONValue& arguments = call->request.arguments;
        if (error)
            return reply({AIArgumentBounds::withArgumentsQuoted(
                              AIArgumentBounds::withHeldTimesQuoted(*error, call->heldTimes), arguments)
                              .resultJSON(),
                          std::nullopt});
        AIToolResult& result = std::get<AIToolResult>(end);
        result.payload = AIArgumentBounds::withHeldTimesQuoted(result.payload, call->heldTimes);
        if (result.isError) result.payload = AIArgumentBounds::withArgumentsQuoted(result.payload, arguments);
        if (resolved && result.changedProject) {
            if (!result.restoresRound) rounds_.round(*resolved).countChange();
            if (projects_.saveIfNeverSaved) result = projects_.saveIfNeverSaved(context, std::move(result));
        }
        if (resolved) {
            if (const JSONValue::Object* object = result.payload.objectValue(); object && !object->contains("project")) {
                JSONValue::Object copy = *object;
                copy["project"] = *resolved;
                result.payload = JSONValue(std::move(copy));
            }
        }
        std::optional<MCPBridge::ProjectStamp> stamp = result.stamp;
        if (!stamp && resolved && projects_.stamp) stamp = projects_.stamp(*resolved);
        reply({result.resultJSON(), stamp});
    };
    auto runBody = [this, call, context, finish] {
        // A round-starting tool begins the round of the project its body works on, named or not.
        const std::optional<std::string>& bodyID = call->contextProject;
        VideoEditProject* bodyProject = projects_.project && bodyID ? projects_.project(*bodyID) : nullptr;
        if (call->policy.startsRound && bodyProject) rounds_.round(*bodyID).beginWorking(*bodyProject);
        try {
            bodies_[mcpkit::index(call->tool)](*call, context, finish);
        } catch (const AIToolError& error) {
            finish(error);
        } catch (const AIToolFailure& failure) {
            // A lower layer's refusal is already worded for the AI.
            finish(AIToolError(failure.message()));
        } catch (const std::exception& error) {
            finish(AIToolError(std::string("Orvik could not do that: ") + error.what()));
        } catch (...) {
            finish(AIToolError("Orvik could not do that: an unknown error occurred."));
        }
    };
    if (!call->policy.presentsEditor || !resolved || !projects_.present) return runBody();
    // The editor shows before the tool runs; when it cannot be opened the tool does not run.
    projects_.present(*resolved, call->session, [runBody, finish](std::optional<AIToolError> error) {
        if (error) return finish(*error);
        runBody();
    });
}

}  // namespace tavlen
