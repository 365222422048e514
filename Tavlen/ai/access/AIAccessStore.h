// AI access: the permission mode and cost ceilings, read grants, confirmations, the workspace and draft limits.
#pragma once
// The AI permission mode (ask before exceeding drafts and defaults, or full access) and the
// per-project cost ceilings the user approved, kept in the settings store. Main thread only.
#include "model/timeline/SettingsStore.h"

#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

enum class AIAccessMode { ask, full };

std::string_view rawValue(AIAccessMode mode);
std::optional<AIAccessMode> accessModeFromRaw(std::string_view raw);

class AIAccessStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* modeKey = "Tavlen.ai.accessMode.v1";
    static constexpr const char* approvalsKey = "Tavlen.ai.projectApprovals.v1";

    explicit AIAccessStore(SettingsStore& settings);

    AIAccessMode mode() const { return mode_; }
    void setMode(AIAccessMode mode);
    bool isApproved(const std::optional<std::string>& project, const std::string& key, double value) const;
    // The approved ceiling of the key in the project, if any.
    std::optional<double> approvedValue(const std::optional<std::string>& project, const std::string& key) const;
    // Raises the ceiling (never lowers it) and stores every approval.
    void approve(const std::string& project, const std::string& key, double value);

signals:
    // The mode changed, through the settings view or an approved settings call.
    void modeChanged();

private:
    SettingsStore& settings_;
    AIAccessMode mode_ = AIAccessMode::ask;
    std::map<std::string, std::map<std::string, double>> grants_;
};

}  // namespace tavlen
