#pragma once
// How long each phase of one export took. Any thread may mark, finish or ask for the report.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavlen {

class ExportTimings {
public:
    // The phases the report names, in report order.
    static constexpr const char* stageNames[] = {"queue",       "preparation", "overlay_render", "audio_processing",
                                                 "prerender",   "graph_build", "video_encode",   "finalize"};

    ExportTimings();
    // A clock of our own (seconds of uptime), for tests.
    explicit ExportTimings(std::function<double()> clock);

    void mark(const std::string& phase);
    void finish();
    nlohmann::ordered_json report() const;

    static double round3(double x);

private:
    void close(double at);

    mutable std::mutex lock_;
    std::function<double()> clock_;
    double started_ = 0;
    double changed_ = 0;
    std::optional<std::string> active_;
    std::optional<double> ended_;
    std::map<std::string, double> seconds_;
};

}  // namespace tavlen
