#pragma once
// SIGTERM and SIGINT (logout, kill, Ctrl+C in a terminal) as a call on the main thread: the
// handler only writes to a pipe, whose reading end the event loop watches.
#include <functional>

class QObject;

namespace tavlen::TerminationSignals {

// From now on each SIGTERM or SIGINT calls `quit` on the main thread while `owner` lives. A
// later call takes the signals over.
void install(QObject& owner, std::function<void()> quit);

}  // namespace tavlen::TerminationSignals
