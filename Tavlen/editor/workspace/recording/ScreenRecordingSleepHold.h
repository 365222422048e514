#pragma once
// Keeping the machine awake while the screen is recorded: a sleep and idle inhibitor taken from
// systemd-logind on the system bus, held as the descriptor logind hands back.
#include "Tavlen/editor/workspace/recording/ScreenRecordingBackend.h"

#include <memory>

class QDBusConnection;

namespace tavlen {

// The hold, or none where no logind answers (the recording goes on without it).
std::unique_ptr<ScreenRecordingSleepHold> holdSleepThroughLogind(const QDBusConnection& bus);
std::unique_ptr<ScreenRecordingSleepHold> holdSleepThroughLogind();

}  // namespace tavlen
