#pragma once
// Which clip the upscale panel and the compare window are open for, application-wide: the
// clip menus set the targets, the upscale windows open for them and follow them.
#include "platform/system/Uuid.h"

#include <QObject>

#include <optional>

namespace tavlen {

struct UpscalePanelTarget {
    platform::Uuid id;  // the clip
    friend bool operator==(const UpscalePanelTarget&, const UpscalePanelTarget&) = default;
};

// What the compare window shows: one upscale job, or a clip's upscale against its original.
struct UpscaleCompareTarget {
    enum class Kind { job, clip };
    Kind kind = Kind::clip;
    platform::Uuid id;
    friend bool operator==(const UpscaleCompareTarget&, const UpscaleCompareTarget&) = default;
};

class UpscaleActivity : public QObject {
    Q_OBJECT
public:
    static UpscaleActivity& shared();

    const std::optional<UpscalePanelTarget>& panel() const { return panel_; }
    const std::optional<UpscaleCompareTarget>& compare() const { return compare_; }
    void setPanel(std::optional<UpscalePanelTarget> target);
    void setCompare(std::optional<UpscaleCompareTarget> target);

signals:
    void panelChanged();
    void compareChanged();

private:
    std::optional<UpscalePanelTarget> panel_;
    std::optional<UpscaleCompareTarget> compare_;
};

}  // namespace tavlen
