#include "Tavlen/ai/audio/AIListenCuts.h"

namespace tavlen::AIListenCuts {

void waveformPeaks(const std::filesystem::path& file, AIListenAudioWindow::Deadline until,
                   std::function<void(std::optional<WaveformPeaks>)> done) {
    // One waiting loop on the store serves listen's file mode and the cut hearing alike.
    AIListenAudioWindow::waveformPeaks(file, until, std::move(done));
}

}  // namespace tavlen::AIListenCuts
