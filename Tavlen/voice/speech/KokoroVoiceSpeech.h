#pragma once
// The on-device voice's speaking service: turns one line into an audio file spoken by the
// loaded engine. It owns the engine's lifetime (loaded on the first line, kept while lines keep
// coming, released after two idle minutes or when the voice pack is deleted) and drives the
// speaking of a line in pieces, cutting pieces the engine refuses and fitting the engine's speed
// to a requested pace. The engine is loaded, used and released only on the voice queue; the
// line's file is written on the voice files queue, so that the next line is spoken while this
// one is encoded. Everything else runs on the main thread.
#include "Tavlen/voice/speech/AISpeechSynthesisOutput.h"
#include "Tavlen/voice/speech/AIVoiceWordsMarker.h"
#include "Tavlen/voice/speech/KokoroPieceReader.h"
#include "TavlenKokoro/KokoroModelRuntime.h"

#include <QObject>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace tavlen {

class KokoroEngine;
class KokoroVoicePack;
class OperationQueue;

// Holder of the loaded engine, handed to the work on the voice queue; only that work reads or
// writes `engine`.
struct KokoroEngineBox {
    std::unique_ptr<KokoroEngine> engine;
    ~KokoroEngineBox();
};

class KokoroVoiceSpeech : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 24000;
    static constexpr int samplesPerFrame = 600;
    static constexpr std::chrono::seconds idleUnloadDelay{120};
    static constexpr int retryBudget = 999;  // piece attempts per pass
    static constexpr double speedDeadBand = 0.005;
    static constexpr double lengthTolerance = 0.03;
    static constexpr int fittingPasses = 4;

    // A line as the engine spoke it.
    struct Rendered {
        std::vector<float> samples;
        std::vector<AIVoiceWords::Marker> markers;
    };
    // What `render` hands back across the queue: the line or the error.
    struct RenderResult {
        std::optional<Rendered> line;
        std::exception_ptr error;
    };

    // Writes the line's samples (mono, `sampleRate`) to `url` and builds the timed words: the
    // AI area hands it in, as the voice-over file and its word timing are its own. Runs on the
    // voice files queue, one line at a time. Throws its own errors.
    using LineWriter = std::function<AISpeechSynthesis::Output(
        const std::string& text, const std::vector<float>& samples,
        const std::vector<AIVoiceWords::Marker>& markers, const std::filesystem::path& url)>;
    // Exactly one of the two is set.
    using SpeakDone = std::function<void(std::optional<AISpeechSynthesis::Output> output, std::exception_ptr error)>;

    struct Options {
        KokoroModelLoader loader;  // defaultModelLoader() when empty
        std::chrono::milliseconds idleDelay = idleUnloadDelay;
        std::function<bool()> isInstalled;                   // the voice pack's state
        std::function<std::filesystem::path()> modelFolder;  // the voice pack's model folder
        LineWriter writeLine;
        OperationQueue* queue = nullptr;       // the voice queue when null
        OperationQueue* writeQueue = nullptr;  // the voice files queue when null
    };

    // The application's one service, made on first use on the main thread: it reads the shared
    // voice pack and is released with it when the pack is deleted.
    static KokoroVoiceSpeech& shared();
    // Hands the shared service its line writer; at start-up, before the first line.
    static void setSharedLineWriter(LineWriter writer);

    explicit KokoroVoiceSpeech(Options options, QObject* parent = nullptr);
    ~KokoroVoiceSpeech() override;

    // Speaks `text` (language code, voice name, pace: 1 is the voice's own, larger is faster)
    // into the audio file `url`. Calls may overlap; their lines are spoken one after another in
    // the order of the calls, and their files written, and `done` called, in that order too.
    // `done` runs later on the main thread, once, unless the service is gone by then.
    void speak(const std::string& text, const std::string& language, const std::string& voice, double speed,
               const std::filesystem::path& url, SpeakDone done);

    // One operation on the voice queue: loads the engine into `box` when it holds none, then
    // speaks the line. Never throws.
    static RenderResult render(const std::string& text, const std::string& language, const std::string& voice,
                               double speed, const std::filesystem::path& modelFolder, KokoroEngineBox& box,
                               const KokoroModelLoader& loader);
    // The whole line at `speed`; never an empty sample list. Throws AIToolFailure or the
    // engine's error.
    static Rendered synthesizeLine(const std::string& text, const std::string& language, const std::string& voice,
                                   KokoroSpeaker& speaker, double speed);
    // One pass over the line at one engine speed.
    static Rendered synthesizePass(const std::u16string& line, const std::string& language, const std::string& voice,
                                   KokoroSpeaker& speaker, float speed);
    static KokoroPieceReader::Outcome synthesizePiece(const KokoroPieceReader::Request& request, KokoroSpeaker& speaker);

    // Restarts the idle timer; when it runs out the engine is released.
    void scheduleUnload();
    // Stops the idle timer and queues the engine's release behind the work already queued.
    void unloadEngine();
    // Releases the engine whenever `pack` is about to delete the model.
    void followPack(KokoroVoicePack& pack);

    bool isUnloadScheduled() const;

private:
    Options options_;
    std::shared_ptr<KokoroEngineBox> box_ = std::make_shared<KokoroEngineBox>();
    QTimer* unloadTask_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavlen
