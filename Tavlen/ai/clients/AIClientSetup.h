// The AI clients: finding and connecting Claude Desktop, Claude Code and Codex, their config files and the TOML check.
#pragma once
// The AI client applications on this machine (Claude Desktop, Claude Code, Codex): whether each
// is installed, whether it starts this build's helper, and connecting or disconnecting each in
// one step, through their configuration files or, for Claude Code, its own `claude` command.
// Publishes the status of every client, the client being changed and the last outcome message.
// Main thread only; the `claude` command runs on a worker thread of this object, with a time
// limit, and its end comes back to the main thread.
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavlen {

class FFmpegProcess;

class AIClientSetup : public QObject {
    Q_OBJECT
public:
    enum class Client { claudeDesktop, claudeCode, codex };
    enum class Status { notInstalled, notConnected, connected, connectedAsking, connectedElsewhere };
    static constexpr Client allClients[] = {Client::claudeDesktop, Client::claudeCode, Client::codex};

    static std::string_view rawValue(Client client);
    // The English display name, an interface text.
    static std::string_view displayName(Client client);
    // The status as the settings tools word it ("not_installed", "connected_needs_approval", …).
    static std::string_view statusWord(Status status);

    // `home` is the user's home folder; every client file is found from it (and, for Claude
    // Desktop, from $XDG_CONFIG_HOME).
    explicit AIClientSetup(std::string home, QObject* parent = nullptr);
    ~AIClientSetup() override;
    // The one instance over the user's home folder.
    static AIClientSetup& shared();

    const std::map<Client, Status>& statuses() const { return statuses_; }
    std::optional<Client> busy() const { return busy_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::string& home() const { return home_; }

    // This build's orvik-mcp beside the running executable, when it is there and executable.
    std::optional<std::string> helperURL() const;
    void refreshStatuses();
    Status status(Client client) const;
    bool isInstalled(Client client) const;
    // Claude Code's command: the first executable `claude` in the folders of PATH, then in the
    // usual npm and local bin folders (a desktop launch often has a short PATH).
    std::optional<std::string> claudeExecutable() const;
    bool canConnectDirectly(Client client) const;
    // With this build's helper; does nothing without one. `done` runs on the main thread once
    // the outcome is published.
    void connect(Client client, std::function<void()> done = {});
    void apply(Client client, bool connect, const std::string& helperPath, std::function<void()> done = {});
    // What a user pastes into Claude Code so that it registers the helper itself.
    std::optional<std::string> prompt(Client client) const;
    void copyToPasteboard(const std::string& text, const std::string& message);

    // The files this object reads and writes.
    std::string claudeDesktopFolder() const;
    std::string claudeDesktopConfig() const;
    std::string claudeCodeRegistry() const { return home_ + "/.claude.json"; }
    std::string claudeCodeSettings() const { return home_ + "/.claude/settings.json"; }
    std::string codexFolder() const { return home_ + "/.codex"; }
    std::string codexConfig() const { return home_ + "/.codex/config.toml"; }

    // How long one run of the `claude` command may last before it is stopped.
    static constexpr std::chrono::seconds claudeTimeLimit{60};
    // For tests: where the helper is looked for, the bin folders searched after PATH, and a
    // shorter time limit.
    void setHelperLocator(std::function<std::optional<std::string>()> locate) { locateHelper_ = std::move(locate); }
    void setToolFolders(std::vector<std::string> folders) { toolFolders_ = std::move(folders); }
    void setClaudeTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

signals:
    void statusesChanged();
    void busyChanged();
    void messageChanged();

private:
    struct ToolRun {
        int status = -1;  // -1 when the command could not be started
        bool timedOut = false;
    };
    using Finish = std::function<void(const std::string& failure)>;

    void setBusy(std::optional<Client> client);
    void setMessage(std::string text);
    void finish(Client client, bool connect, std::optional<std::string> failure, bool toolMissing,
                std::function<void()> done);
    void applyClaudeCode(bool connect, const std::string& helperPath, Finish finish);
    void settleAllowList(bool connect, const Finish& finish);
    // Runs the tool on the worker thread; `then` gets its outcome on the main thread.
    void runTool(const std::string& tool, std::vector<std::string> arguments, std::function<void(ToolRun)> then);

    std::string home_;
    std::map<Client, Status> statuses_;
    std::optional<Client> busy_;
    std::optional<std::string> message_;
    std::function<std::optional<std::string>()> locateHelper_;
    std::vector<std::string> toolFolders_;
    std::chrono::milliseconds timeLimit_ = claudeTimeLimit;
    std::shared_ptr<FFmpegProcess> running_;
    std::thread worker_;
};

}  // namespace tavlen
