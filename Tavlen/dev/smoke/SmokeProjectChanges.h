#pragma once
// Counts, during a smoke run, how often each observable property of the start project changes,
// and refuses to start when its list and the project's own properties differ, so that a
// property added to the project cannot go uncounted.
#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

class SmokeProjectChanges : public QObject {
    Q_OBJECT
public:
    // The 20 watched properties, in order.
    static const std::vector<std::string>& watched();
    // The project's observable properties: every "<name>Changed" signal the project class (and a
    // subclass) declares, less the signals that announce something other than a property of its own.
    static std::set<std::string> observableProperties(const QObject& project);
    // The mismatch message, or nothing when both sets agree.
    static std::optional<std::string> mismatch(const std::set<std::string>& observed,
                                               const std::vector<std::string>& list);

    // Arms one observation per watched property; throws SmokeScriptError on a mismatch.
    void install(VideoEditProject& project);
    const std::map<std::string, std::int64_t>& counts() const { return counts_; }
    void reset() { counts_.clear(); }
    void record(const std::string& name) { ++counts_[name]; }

private:
    // One property's observation: a change while armed counts once and disarms it; the re-arming
    // runs as its own block on the main queue, so changes within one turn count once.
    void track(const std::string& name, QObject& project);

    std::map<std::string, std::int64_t> counts_;
};

}  // namespace tavlen
