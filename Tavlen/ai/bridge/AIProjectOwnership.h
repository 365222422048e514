#pragma once
// Which AI session owns which open project, when each session last called, and the projects each
// session opened (oldest first). Lives for one run of the application; nothing of it is saved.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AIProjectOwnership {
    using Clock = std::chrono::steady_clock;
    struct Owner {
        std::string session;
        std::string client;
        std::string token;  // the project's stamp token when it was claimed
        bool operator==(const Owner&) const = default;
    };

    std::map<std::string, Owner, std::less<>> owners;
    std::map<std::string, Clock::time_point, std::less<>> lastCall;
    std::map<std::string, std::vector<std::string>, std::less<>> opened;

    std::optional<std::string> lastOpened(const std::string& session) const {
        auto it = opened.find(session);
        if (it == opened.end() || it->second.empty()) return std::nullopt;
        return it->second.back();
    }
    // Moves the id to the end of the session's list, taking it out of everyone else's.
    void markOpened(const std::string& session, const std::string& id) {
        for (auto& [other, list] : opened) std::erase(list, id);
        opened[session].push_back(id);
    }

    bool operator==(const AIProjectOwnership&) const = default;
};

// How a call's project was settled: the caller owns it, may claim it, or must be refused.
struct AIProjectResolution {
    enum class Kind { owned, unowned, refused };
    Kind kind = Kind::refused;
    std::string value;  // the short id, or the refusal text

    static AIProjectResolution owned(std::string id) { return {Kind::owned, std::move(id)}; }
    static AIProjectResolution unowned(std::string id) { return {Kind::unowned, std::move(id)}; }
    static AIProjectResolution refused(std::string text) { return {Kind::refused, std::move(text)}; }
    bool operator==(const AIProjectResolution&) const = default;
};

}  // namespace tavlen
