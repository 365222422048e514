#pragma once
// A PipeWire daemon of the test's own, in a temporary folder (its runtime folder and a minimal
// configuration: native protocol, client nodes, access and the link factory, no session
// manager), and a picture source on it: a stream that publishes a video node of one known
// picture and links every video input stream that appears to itself, as a session manager would.
#include "platform/capture/tests/ScopedEnvironment.h"
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orviktest {

class PrivatePipeWireDaemon {
public:
    // Points this process's PipeWire clients at an empty folder of its own.
    PrivatePipeWireDaemon();
    ~PrivatePipeWireDaemon();  // ends the daemon, gives the environment back, removes the folder
    PrivatePipeWireDaemon(const PrivatePipeWireDaemon&) = delete;
    PrivatePipeWireDaemon& operator=(const PrivatePipeWireDaemon&) = delete;

    // Starts the daemon and waits until its socket takes connections; false (with the daemon's
    // log in `error`) when it does not.
    bool start(std::string& error);
    // SIGKILL: the server goes away without a word.
    void kill();
    // A new connected socket to the daemon (what the portal's OpenPipeWireRemote hands over);
    // the caller owns it. -1 when it cannot connect.
    int connectSocket() const;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    platform::capture::testing::ScopedEnvironment environment_;
};

// A picture source on the daemon: `width`×`height` pixels in `format` ("BGRx", "RGBx", "BGRA"),
// the left half of colour `left` and the right half of colour `right` (each 0xRRGGBB), a new
// picture 30 times a second.
class PipeWirePictureSource {
public:
    struct Picture {
        std::string format = "BGRx";
        int width = 320;
        int height = 240;
        uint32_t left = 0xE08020;
        uint32_t right = 0xE08020;
    };

    // Connects through `socketFd` (taken over) and publishes the node; false with `error` when
    // it cannot.
    PipeWirePictureSource();
    bool start(int socketFd, const Picture& picture, std::string& error);
    ~PipeWirePictureSource();
    // The node's id on the daemon, once it has one (0 before).
    uint32_t nodeID() const;
    // Links made to video input streams so far.
    int linkCount() const;
    // Takes the node off the daemon (its global goes away), keeping the connection.
    void removeNode();

    // The bytes of one pixel of `colour` in `format`, as they lie in memory.
    static std::vector<uint8_t> pixelBytes(const std::string& format, uint32_t colour);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orviktest
