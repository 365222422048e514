/*
 * Gives a test its own PulseAudio server: the constructor makes a folder and points the process's
 * environment at it, start launches the server there and polls until its microphone is listed, and
 * the destructor ends the server before the environment and folder go. A positive pid_ means a
 * child that still has to be reaped; it is set to -1 once that is done, so no later call signals a
 * process that is gone. After kill, start may be called again on the same object and uses the same
 * folder.
 */
#include "platform/capture/tests/PrivatePulseDaemon.h"

#include "platform/capture/PulseAudioCapture.h"
#include "platform/system/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace orviktest {

namespace {

// Falls back to the bare name when no folder holds the tool, which leaves the lookup or the
// failure to the spawn.
fs::path toolPath(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
    return name;
}

// Pieces joined into one argument (g++ 12 warns wrongly about chains of string additions).
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PrivatePulseDaemon::PrivatePulseDaemon() {
    std::string pattern = (fs::temp_directory_path() / "orvik-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder_ = pattern;
    // The mode is set apart because create_directories is subject to the umask; "home" comes
    // before "home/.config" so that both get 0700.
    for (const char* sub : {"runtime", "xdg", "home", "home/.config"}) {
        fs::create_directories(folder_ / sub);
        ::chmod((folder_ / sub).c_str(), 0700);
    }
    // A PULSE_SERVER kept from the user's session would take precedence over the runtime folder
    // and lead clients to the user's server.
    environment_.apply({
        {"PULSE_RUNTIME_PATH", (folder_ / "runtime").string()},
        {"XDG_RUNTIME_DIR", (folder_ / "xdg").string()},
        {"HOME", (folder_ / "home").string()},
        {"XDG_CONFIG_HOME", (folder_ / "home/.config").string()},
        {"PULSE_SERVER", std::nullopt},
        {"PULSE_SINK", std::nullopt},
        {"PULSE_SOURCE", std::nullopt},
    });
}

PrivatePulseDaemon::~PrivatePulseDaemon() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    environment_.restore();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

bool PrivatePulseDaemon::start(std::string& error) {
    const fs::path log = folder_ / "daemon.log";
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string tone = std::to_string(sinkToneHz);
    const std::string microphoneTone = std::to_string(microphoneToneHz);
    // With -n no default script is loaded, so the server has just these modules. The null sink
    // comes first because module-sine names it as its sink.
    const std::vector<std::string> arguments = {
        "-n", "--daemonize=no", "--exit-idle-time=-1", "--realtime=no", "--high-priority=no",
        "--use-pid-file=no", "--log-target=stderr",
        "-L", joined({"module-null-sink sink_name=", sinkName}),
        "-L", "module-native-protocol-unix",
        "-L", joined({"module-sine-source source_name=", microphoneName, " frequency=", microphoneTone}),
        "-L", joined({"module-sine sink=", sinkName, " frequency=", tone}),
    };
    const int failed = platform::spawnChild(toolPath("pulseaudio"), arguments, std::nullopt, logFd, logFd, pid_);
    ::close(logFd);
    if (failed != 0) {
        pid_ = -1;
        error = "pulseaudio could not be started";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // The socket file alone proves little: a daemon ended by SIGKILL leaves its own behind for
        // the next start. So the microphone must be listed too, and an exception from the listing
        // just means another try.
        if (fs::exists(folder_ / "runtime" / "native")) {
            try {
                auto sources = platform::capture::PulseAudioCapture::microphones();
                for (const auto& source : sources)
                    if (source.name == microphoneName) return true;
            } catch (const std::exception&) {
            }
        }
        int status = 0;
        // A daemon that has already ended is reaped here, which ends the wait early instead of
        // using up the 15 seconds.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "the private PulseAudio daemon did not answer:\n" + readFile(log);
    return false;
}

void PrivatePulseDaemon::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

int PrivatePulseDaemon::run(const std::string& tool, const std::vector<std::string>& arguments, std::string& output) {
    // The output goes to a file, not a pipe, so a tool that prints much cannot block on a full
    // pipe while waitpid waits for it.
    char pattern[] = "/tmp/orvik-tool-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return -1;
    pid_t pid = -1;
    const int failed = platform::spawnChild(toolPath(tool), arguments, std::nullopt, fd, fd, pid);
    int status = -1;
    if (failed == 0) ::waitpid(pid, &status, 0);
    ::close(fd);
    output = readFile(pattern);
    ::unlink(pattern);
    if (failed != 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace orviktest
