/*
 * Reads the mode and the ceilings once, in the constructor, and answers from memory afterwards;
 * setMode and approve change memory first and then write to the settings store. Ceilings are
 * nested by project and then by key. The approval checks do not look at the mode, so a caller that
 * wants full access to skip them has to ask mode() itself.
 */
#include "Tavlen/ai/access/AIAccessStore.h"

#include "mcp-kit/JSONValue.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

std::string_view rawValue(AIAccessMode mode) { return mode == AIAccessMode::full ? "full_access" : "ask_for_approval"; }

std::optional<AIAccessMode> accessModeFromRaw(std::string_view raw) {
    if (raw == "ask_for_approval") return AIAccessMode::ask;
    if (raw == "full_access") return AIAccessMode::full;
    return std::nullopt;
}

AIAccessStore::AIAccessStore(SettingsStore& settings) : settings_(settings) {
    // Missing or unrecognised text falls back to asking, the stricter mode.
    mode_ = settings_.stringValue(modeKey) == "full_access" ? AIAccessMode::full : AIAccessMode::ask;
    const auto stored = settings_.stringValue(approvalsKey);
    if (!stored) return;
    try {
        const JSONValue json = JSONValue::decode(*stored);
        const JSONValue::Object* projects = json.objectValue();
        if (!projects) return;
        // Filled apart from grants_ and moved in only after the whole text has been read, so one
        // entry of the wrong type leaves no approvals rather than some of them.
        std::map<std::string, std::map<std::string, double>> read;
        for (const auto& [project, keys] : *projects) {
            const JSONValue::Object* ceilings = keys.objectValue();
            if (!ceilings) return;
            for (const auto& [key, value] : *ceilings) {
                auto number = value.doubleValue();
                if (!number) return;
                read[project][key] = *number;
            }
        }
        grants_ = std::move(read);
    } catch (const mcpkit::JSONError&) {
        // Unreadable approvals count as none; the stored text is left as it is.
    }
}

void AIAccessStore::setMode(AIAccessMode mode) {
    // Compared before the assignment. The signal comes last, so a listener finds the new mode both
    // in memory and in the store.
    const bool changed = mode_ != mode;
    mode_ = mode;
    // Stored also when unchanged, so the stored text always names a mode.
    settings_.setString(modeKey, std::string(rawValue(mode)));
    if (changed) emit modeChanged();
}

bool AIAccessStore::isApproved(const std::optional<std::string>& project, const std::string& key, double value) const {
    // Without a project there is nothing to look a ceiling up under, so the value counts as not
    // approved.
    if (!project || !std::isfinite(value) || value < 0) return false;
    auto it = grants_.find(*project);
    if (it == grants_.end()) return false;
    auto ceiling = it->second.find(key);
    // The ceiling itself is included: an approved 10 covers 4 and 10 but not 10.5.
    return ceiling != it->second.end() && value <= ceiling->second;
}

std::optional<double> AIAccessStore::approvedValue(const std::optional<std::string>& project,
                                                  const std::string& key) const {
    if (!project) return std::nullopt;
    auto it = grants_.find(*project);
    if (it == grants_.end()) return std::nullopt;
    auto ceiling = it->second.find(key);
    if (ceiling == it->second.end()) return std::nullopt;
    return ceiling->second;
}

void AIAccessStore::approve(const std::string& project, const std::string& key, double value) {
    if (!std::isfinite(value) || value < 0) return;
    // A new key starts at 0, and since negative values were turned away above, the maximum then
    // yields the approved value.
    double& ceiling = grants_[project][key];
    ceiling = std::max(ceiling, value);
    // All projects share one settings key, so every write has to carry the complete map.
    JSONValue::Object projects;
    for (const auto& [name, keys] : grants_) {
        JSONValue::Object ceilings;
        for (const auto& [k, v] : keys) ceilings[k] = v;
        projects[name] = JSONValue(std::move(ceilings));
    }
    try {
        settings_.setString(approvalsKey, JSONValue(std::move(projects)).encodedData());
    } catch (const mcpkit::JSONError&) {
        // Kept in memory only.
    }
}

}  // namespace tavlen
