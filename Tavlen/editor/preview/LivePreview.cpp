/*
 * Makes a maker that, run for one clock and one set of meters, creates the optional audio host
 * first and then the engine that shares it. Meter slots travel the other way: when the host
 * reports a change, its callback turns the running audio engine's slots into a new table for those
 * same meters.
 */
#include "Tavlen/editor/preview/LivePreview.h"

#include "Tavlen/editor/controller/PreviewAudioHost.h"
#include "Tavlen/editor/preview/CompositionPreviewEngine.h"
#include "Tavlen/media/audio/AudioMeterEngine.h"
#include "Tavlen/media/playback/PlayerClock.h"

namespace tavlen {

void handMeterSlots(platform::audio::TimelineAudioEngine& engine, AudioMeterEngine& meters) {
    AudioMeterEngine::Slots table;
    table[MeterKey::master()] = engine.masterSlot();
    // A key that is neither "main" nor a readable id gets no entry in the table.
    for (auto& [key, slot] : engine.trackSlots()) {
        // The main track's key is "main"; a lane's is its id.
        if (key == "main") {
            table[MeterKey::track(TimelineRowHeightKey::main())] = slot;
        } else if (auto id = platform::Uuid::fromString(key)) {
            table[MeterKey::track(TimelineRowHeightKey::forLane(*id))] = slot;
        }
    }
    meters.setSlots(std::move(table));
}

ProjectPreviewMaker livePreview(LivePreviewOptions options) {
    // The options are captured by value, so the maker can be kept and run after the caller's own
    // options are gone.
    return [options](PlayerClock& clock, AudioMeterEngine& meters) {
        std::shared_ptr<PreviewAudioHost> audio;
        if (options.withSound) {
            audio = std::make_shared<PreviewAudioHost>(&clock, options.audio);
            AudioMeterEngine* target = &meters;  // the project owns both and outlives its audio
            audio->onMetersChanged = [target](platform::audio::TimelineAudioEngine& engine) {
                handMeterSlots(engine, *target);
            };
        }
        ProjectPreview preview;
        CompositionPreviewEngine::Options engineOptions;
        engineOptions.baseVideos = options.baseVideos;
        engineOptions.meters = &meters;
        preview.engine = std::make_shared<CompositionPreviewEngine>(clock, audio, engineOptions);
        // Without sound the engine has received a null host and this field keeps its default.
        if (audio) preview.audio = audio;
        return preview;
    };
}

}  // namespace tavlen
