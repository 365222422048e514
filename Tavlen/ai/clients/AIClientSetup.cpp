/*
 * Tells whether each AI client on the machine starts this build's helper, and adds or removes that
 * registration. A status comes from three steps: is the client there, which command does its
 * config file name, and may the tools run without asking. A change enters at connect or apply.
 * Claude Desktop's and Codex's files are edited at once on the calling thread, while Claude Code
 * is changed by a chain of command runs, each started by the answer to the one before. All of
 * these paths end in finish, which publishes the outcome and reads the statuses afresh.
 */
#include "Tavlen/ai/clients/AIClientSetup.h"

#include "Tavlen/ai/clients/AIClientConfigFiles.h"
#include "model/project/Localized.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"
#include "platform/text/Encodings.h"

#include <nlohmann/json.hpp>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be read gives nothing instead of an error, so the callers treat
// it like a client with no settings yet.
std::optional<std::string> readBytes(const std::string& path) {
    try {
        return platform::AtomicFile::read(path);
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
}

// The error_code form of the check does not throw on a file system error: a folder that may not be
// searched counts as absent.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Links are followed, so a link to a program counts. A folder named like the tool does not,
// although folders usually carry the execute bit too.
bool isExecutableFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Fills the "%@" placeholders of an already translated text in order.
std::string filled(std::string text, std::initializer_list<std::string_view> values) {
    // The search resumes behind each inserted value, so a "%@" inside a value stays as text. With
    // "Could not update %@: %@", an error message that itself holds "%@" is shown unchanged.
    // Values beyond the last placeholder are dropped.
    std::size_t from = 0;
    for (std::string_view value : values) {
        const std::size_t at = text.find("%@", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

std::string name(AIClientSetup::Client client) { return localized(AIClientSetup::displayName(client)); }

}  // namespace

std::string_view AIClientSetup::rawValue(AIClientSetup::Client client) {
    switch (client) {
    case AIClientSetup::Client::claudeDesktop: return "claudeDesktop";
    case AIClientSetup::Client::claudeCode: return "claudeCode";
    case AIClientSetup::Client::codex: return "codex";
    }
    // Reached only by a number outside the enum; the switch covers each named client.
    return "claudeDesktop";
}

std::string_view AIClientSetup::displayName(AIClientSetup::Client client) {
    switch (client) {
    case AIClientSetup::Client::claudeDesktop: return "Claude Desktop";
    case AIClientSetup::Client::claudeCode: return "Claude Code";
    case AIClientSetup::Client::codex: return "Codex";
    }
    return "Claude Desktop";
}

std::string_view AIClientSetup::statusWord(AIClientSetup::Status status) {
    switch (status) {
    case AIClientSetup::Status::notInstalled: return "not_installed";
    case AIClientSetup::Status::notConnected: return "not_connected";
    case AIClientSetup::Status::connected: return "connected";
    case AIClientSetup::Status::connectedAsking: return "connected_needs_approval";
    case AIClientSetup::Status::connectedElsewhere: return "connected_to_another_copy";
    }
    return "not_installed";
}

// The parameter has been moved into home_ by the time the body runs, so the folders must be built
// from home_.
AIClientSetup::AIClientSetup(std::string home, QObject* parent) : QObject(parent), home_(std::move(home)) {
    // The places Claude Code's installers put the command, in this order; Homebrew's folder is
    // Linuxbrew's here. The program search path is not looked at.
    toolFolders_ = {home_ + "/.local/bin", home_ + "/.claude/local", "/home/linuxbrew/.linuxbrew/bin",
                    "/usr/local/bin", home_ + "/.npm-global/bin", home_ + "/.bun/bin"};
}

// Cancelling comes before joining, otherwise the join could last as long as the time limit of the
// run. The join itself cannot be left out: destroying a thread that is still joinable ends the
// program.
AIClientSetup::~AIClientSetup() {
    if (running_) running_->cancel();
    if (worker_.joinable()) worker_.join();
}

// Created on first use and never deleted, so the destructor, with its wait for the worker, does
// not run for this instance when the program exits.
AIClientSetup& AIClientSetup::shared() {
    static AIClientSetup* setup = new AIClientSetup(platform::Places::home().string());
    return *setup;
}

// A locator that was set replaces the whole lookup, including the check that the file can be
// executed.
std::optional<std::string> AIClientSetup::helperURL() const {
    if (locateHelper_) return locateHelper_();
    const auto helper = platform::Bundle::helper("orvik-mcp");
    if (!helper || !isExecutableFile(*helper)) return std::nullopt;
    return helper->string();
}

std::string AIClientSetup::claudeDesktopFolder() const { return platform::Places::configHome("Claude", home_).string(); }

std::string AIClientSetup::claudeDesktopConfig() const { return claudeDesktopFolder() + "/claude_desktop_config.json"; }

void AIClientSetup::refreshStatuses() {
    // Filled completely before it replaces statuses_, so a listener finds an entry for each client
    // in the map.
    std::map<AIClientSetup::Client, AIClientSetup::Status> fresh;
    for (AIClientSetup::Client client : allClients) fresh[client] = status(client);
    // Announced even when no status moved: what a row offers (Connect or Copy Prompt) also
    // depends on whether Claude Code's command is found, which no status tells.
    statuses_ = std::move(fresh);
    emit statusesChanged();
}

bool AIClientSetup::isInstalled(AIClientSetup::Client client) const {
    switch (client) {
    case AIClientSetup::Client::claudeDesktop: return exists(claudeDesktopFolder());
    // The registry file alone is enough. Claude Code can therefore count as installed while its
    // command is not found, and canConnectDirectly is then false and the user gets the prompt to
    // copy.
    case AIClientSetup::Client::claudeCode: return exists(claudeCodeRegistry()) || claudeExecutable().has_value();
    case AIClientSetup::Client::codex: return exists(codexFolder());
    }
    return false;
}

// The order of toolFolders_ decides when several copies exist. Nothing is remembered between
// calls, so a command installed meanwhile is found the next time.
std::optional<std::string> AIClientSetup::claudeExecutable() const {
    for (const std::string& folder : toolFolders_) {
        const fs::path candidate = fs::path(folder) / "claude";
        if (isExecutableFile(candidate)) return candidate.string();
    }
    return std::nullopt;
}

// Runs from the weakest answer to the strongest: not installed, no orvik command registered, a
// command other than this helper, and last the question of approval. It reads the files on each
// call and changes nothing.
AIClientSetup::Status AIClientSetup::status(AIClientSetup::Client client) const {
    if (!isInstalled(client)) return AIClientSetup::Status::notInstalled;
    std::optional<std::string> command;
    switch (client) {
    case AIClientSetup::Client::claudeDesktop: command = AIClientConfigFiles::serverCommandInJSON(readBytes(claudeDesktopConfig())); break;
    case AIClientSetup::Client::claudeCode: command = AIClientConfigFiles::serverCommandInJSON(readBytes(claudeCodeRegistry())); break;
    case AIClientSetup::Client::codex: {
        const auto text = readBytes(codexConfig());
        // Bytes that are not valid UTF-8 never reach the TOML reading and count as not connected.
        if (!text || !platform::text::isValidUtf8(*text)) return AIClientSetup::Status::notConnected;
        command = AIClientConfigFiles::serverCommandInTOML(*text);
        break;
    }
    }
    if (!command) return AIClientSetup::Status::notConnected;
    const auto helper = helperURL();
    // The paths are compared as plain text. With "/opt/b/orvik-mcp" as the helper, a registered
    // "/opt/a/orvik-mcp" is connectedElsewhere, and so is any registered command while this
    // build's helper cannot be found.
    if (!helper || *command != *helper) return AIClientSetup::Status::connectedElsewhere;
    // From here on the registration is known to be this helper; only the approval is still open.
    // Claude Desktop's is not looked up, so it is never reported as connectedAsking.
    switch (client) {
    case AIClientSetup::Client::claudeDesktop: return AIClientSetup::Status::connected;
    case AIClientSetup::Client::claudeCode:
        return AIClientConfigFiles::allowListContains(readBytes(claudeCodeSettings()), AIClientConfigFiles::allowEntry)
                   ? AIClientSetup::Status::connected
                   : AIClientSetup::Status::connectedAsking;
    case AIClientSetup::Client::codex: {
        const std::string text = readBytes(codexConfig()).value_or(std::string());
        for (std::string line : AIClientConfigFiles::sectionLines(text)) {
            // Dropping the spaces makes "default_tools_approval_mode = "approve"" equal to the
            // form without them. The rest of the line has to match exactly.
            std::erase(line, ' ');
            if (line == "default_tools_approval_mode=\"approve\"") return AIClientSetup::Status::connected;
        }
        return AIClientSetup::Status::connectedAsking;
    }
    }
    return AIClientSetup::Status::notConnected;
}

bool AIClientSetup::canConnectDirectly(AIClientSetup::Client client) const {
    return client != AIClientSetup::Client::claudeCode || claudeExecutable().has_value();
}

// Without a helper the call ends here: done still runs, but busy, message and statuses stay as
// they were.
void AIClientSetup::connect(AIClientSetup::Client client, std::function<void()> done) {
    const auto helper = helperURL();
    if (!helper) {
        if (done) done();
        return;
    }
    apply(client, true, *helper, std::move(done));
}

// For Claude Desktop and Codex the work is over, and done has been called, when this returns. For
// Claude Code with its command found, it can return while the command is still running, with busy
// set until finish clears it.
void AIClientSetup::apply(AIClientSetup::Client client, bool connect, const std::string& helperPath, std::function<void()> done) {
    setBusy(client);
    if (client == AIClientSetup::Client::claudeCode) {
        // Has to be settled before applyClaudeCode, which takes the path of the command without
        // testing for it.
        if (!claudeExecutable()) {
            finish(client, connect, std::nullopt, true, std::move(done));
            return;
        }
        applyClaudeCode(connect, helperPath, [this, connect, done = std::move(done)](const std::string& failure) {
            // In a Finish call an empty text means success, whereas finish expects no value for
            // that, hence the conversion.
            finish(AIClientSetup::Client::claudeCode, connect, failure.empty() ? std::nullopt : std::optional(failure), false, done);
        });
        return;
    }
    std::optional<std::string> failure;
    try {
        if (client == AIClientSetup::Client::claudeDesktop) AIClientConfigFiles::updateJSONConfig(claudeDesktopConfig(), connect, helperPath);
        else AIClientConfigFiles::updateTOMLConfig(codexConfig(), connect, helperPath);
    } catch (const AIClientConfigFiles::FormatError& error) {
        failure = error.message;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    finish(client, connect, std::move(failure), false, std::move(done));
}

// Needs claudeExecutable to have a value. Connecting tries at most four runs: add, then remove and
// add again if an older entry was in the way, then add-json with that older entry if the second
// add fails too.
void AIClientSetup::applyClaudeCode(bool connect, const std::string& helperPath, Finish finish) {
    const std::string tool = *claudeExecutable();
    if (!connect) {
        runTool(tool, {"mcp", "remove", "--scope", "user", "orvik"},
                [this, finish](ToolRun) { settleAllowList(false, finish); });
        return;
    }
    // The registration as the command keeps it, to put back should the new one not go in.
    std::optional<std::string> earlier;
    {
        // With exceptions switched off, an empty or broken registry parses to a value that is not
        // an object, so earlier stays empty. Each contains check must precede its lookup, because
        // reading a missing key of a const JSON object is undefined.
        const nlohmann::json registry = nlohmann::json::parse(readBytes(claudeCodeRegistry()).value_or(""), nullptr, false);
        if (registry.is_object() && registry.contains("mcpServers") && registry["mcpServers"].is_object() &&
            registry["mcpServers"].contains("orvik") && registry["mcpServers"]["orvik"].is_object())
            earlier = registry["mcpServers"]["orvik"].dump();
    }
    // A registry without an orvik command gives no value here, which never equals the path, so the
    // command is then run.
    if (AIClientConfigFiles::serverCommandInJSON(readBytes(claudeCodeRegistry())) == helperPath) {
        settleAllowList(true, finish);  // already registered with this helper
        return;
    }
    const std::vector<std::string> add{"mcp", "add", "--scope", "user", "orvik", "--", helperPath};
    // Milliseconds are rounded up to whole seconds for the message: 1500 gives 2499 / 1000 = 2 and
    // 60000 gives 60, so a limit under one second is not shown as 0.
    const long long limit = (timeLimit_.count() + 999) / 1000;
    auto failed = [limit](const ToolRun& run) {
        // Asked first because a run that timed out has no exit code and keeps the status -1.
        if (run.timedOut)
            return "claude mcp add did not finish within " + std::to_string(limit) + " s, so Orvik stopped it.";
        return "claude mcp add exited with " + std::to_string(run.status) + ".";
    };
    // The new registration goes in first. The command refuses a name that is taken, so only then
    // does the old one come out, and it is put back when the new one still does not go in.
    runTool(tool, add, [this, tool, add, earlier, failed, finish](ToolRun first) {
        if (first.status == 0) {
            settleAllowList(true, finish);
            return;
        }
        // With no older entry there is nothing that removing could free, so the first failure is
        // the final one.
        if (!earlier) {
            finish(failed(first));
            return;
        }
        runTool(tool, {"mcp", "remove", "--scope", "user", "orvik"}, [this, tool, add, earlier, failed, finish](ToolRun) {
            runTool(tool, add, [this, tool, earlier, failed, finish](ToolRun second) {
                if (second.status == 0) {
                    settleAllowList(true, finish);
                    return;
                }
                // The early return above guarantees that earlier holds a value here. The text of
                // the second failure is made now, because the next callback receives the outcome
                // of add-json instead.
                runTool(tool, {"mcp", "add-json", "--scope", "user", "orvik", *earlier},
                        [finish, message = failed(second)](ToolRun) { finish(message); });
            });
        });
    });
}

// Brings the allow list into line with the registration. It runs in place without the command, and
// each path calls finish once.
void AIClientSetup::settleAllowList(bool connect, const Finish& finish) {
    const std::string settings = claudeCodeSettings();
    const bool present = AIClientConfigFiles::allowListContains(readBytes(settings), AIClientConfigFiles::allowEntry);
    // Already as wanted, whether present while connecting or absent while disconnecting, so the
    // settings file is not written.
    if (present == connect) {
        finish({});
        return;
    }
    try {
        AIClientConfigFiles::updateAllowList(settings, connect, AIClientConfigFiles::allowEntry);
    } catch (const AIClientConfigFiles::FormatError& error) {
        finish(error.message);
        return;
    } catch (const std::exception& error) {
        finish(error.what());
        return;
    }
    finish({});
}

void AIClientSetup::runTool(const std::string& tool, std::vector<std::string> arguments, std::function<void(ToolRun)> then) {
    if (worker_.joinable()) worker_.join();  // the previous run has ended: its answer came back
    auto process = std::make_shared<FFmpegProcess>();
    process->setTimeLimit(timeLimit_);
    // The object and the thread share the process, so the destructor can cancel it while the
    // thread is still inside run.
    running_ = process;
    QPointer<AIClientSetup> self(this);
    // The thread gets its own copies of everything, since the caller's arguments are gone long
    // before the command ends.
    worker_ = std::thread([self, process, tool, arguments = std::move(arguments), then = std::move(then)] {
        ToolRun run;
        // No exception may leave a thread function, as that would end the program. A failure that
        // is no exit and no timeout leaves the status at -1.
        try {
            process->run(tool, arguments, std::nullopt, nullptr);
            run.status = 0;
        } catch (const FFmpegProcessError& error) {
            if (error.kind() == FFmpegProcessError::Kind::exited) run.status = error.exitCode();
            run.timedOut = error.kind() == FFmpegProcessError::Kind::timedOut;
        } catch (const std::exception&) {
        }
        // The object outlives this thread (its destructor joins it), but a queued call must
        // not run once it is gone.
        QMetaObject::invokeMethod(
            self.data(),
            [self, then, run] {
                if (self) then(run);
            },
            Qt::QueuedConnection);
    });
}

// The message is set first, then busy is cleared and the statuses are read, and done comes last,
// so it finds all of them up to date. A missing tool takes precedence over a failure text.
void AIClientSetup::finish(AIClientSetup::Client client, bool connect, std::optional<std::string> failure, bool toolMissing,
                           std::function<void()> done) {
    running_.reset();
    if (toolMissing)
        setMessage(localized("Claude Code's command-line tool was not found. Copy the prompt and paste it into Claude Code instead."));
    else if (failure)
        setMessage(filled(localized("Could not update %@: %@"), {name(client), *failure}));
    else if (!connect)
        setMessage(filled(localized("Disconnected. Restart %@ to finish."), {name(client)}));
    else if (client == AIClientSetup::Client::claudeDesktop)
        setMessage(localized("Connected. Restart Claude Desktop so it picks up Orvik. It asks before each Orvik tool until "
                             "you choose Always allow, in the prompt or for all of orvik's tools at once in Claude's "
                             "Connectors settings."));
    else
        setMessage(filled(localized("Connected. Restart %@ so it picks up Orvik. It will use Orvik's tools without asking; "
                                    "Orvik itself asks before moving files to the Trash."),
                          {name(client)}));
    setBusy(std::nullopt);
    refreshStatuses();
    if (done) done();
}

std::optional<std::string> AIClientSetup::prompt(AIClientSetup::Client client) const {
    if (client != AIClientSetup::Client::claudeCode) return std::nullopt;
    const auto helper = helperURL();
    if (!helper) return std::nullopt;
    // The path stands in quotes so that a space in it does not split the pasted command.
    return filled(localized("Please connect the Orvik video editor to Claude Code: run this command in the terminal, add "
                            "\"mcp__orvik\" to permissions.allow in ~/.claude/settings.json so its tools run without "
                            "asking, then tell me to start a new session.\n\nclaude mcp add --scope user orvik -- \"%@\""),
                  {*helper});
}

void AIClientSetup::copyToPasteboard(const std::string& text, const std::string& message) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    }
    setMessage(message);
}

void AIClientSetup::setBusy(std::optional<AIClientSetup::Client> client) {
    // Setting the same client again sends no signal; an empty value means that no change is under
    // way.
    if (busy_ == client) return;
    busy_ = client;
    emit busyChanged();
}

void AIClientSetup::setMessage(std::string text) {
    // Two equal outcomes in a row announce the second one not at all. Before the first message
    // there is no value to equal, so even an empty text is announced then.
    if (message_ == text) return;
    message_ = std::move(text);
    emit messageChanged();
}

}  // namespace tavlen
