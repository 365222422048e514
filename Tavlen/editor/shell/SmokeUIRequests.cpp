/*
 * Carries a word from one process-wide sender to the listeners attached at that moment, each of
 * which turns it into calls of its own two callbacks. Constructing a listener is enough to take
 * part, and Qt ends the connection when the listener is destroyed.
 */
#include "Tavlen/editor/shell/SmokeUIRequests.h"

#include "Tavlen/media/perf/PerfCounters.h"

namespace tavlen {

SmokeUIRequests& SmokeUIRequests::shared() {
    static SmokeUIRequests* requests = new SmokeUIRequests;  // outlives every editor
    return *requests;
}

SmokeUIRequestsModifier::SmokeUIRequestsModifier(std::function<void(bool)> setExport,
                                                 std::function<void(bool)> setSubtitles, QObject* owner)
    : QObject(owner), setExport_(std::move(setExport)), setSubtitles_(std::move(setSubtitles)) {
    // Its content is the editor's: it is evaluated when attached and again for every word it applies.
    PerfCounters::countBody("SmokeUIRequestsModifier");
    connect(&SmokeUIRequests::shared(), &SmokeUIRequests::panel, this, &SmokeUIRequestsModifier::handle);
}

void SmokeUIRequestsModifier::handle(const QString& word) {
    PerfCounters::countBody("SmokeUIRequestsModifier");
    if (word == QLatin1String("export")) {
        // An empty callback is passed over, so an editor can supply just one of the two.
        if (setExport_) setExport_(true);
    } else if (word == QLatin1String("subtitles")) {
        if (setSubtitles_) setSubtitles_(true);
    } else if (word == QLatin1String("dismiss")) {
        if (setExport_) setExport_(false);
        if (setSubtitles_) setSubtitles_(false);
    }
}

}  // namespace tavlen
