/*
 * Speaks a line of text with the voice engine and hands the samples and word markers to a writer
 * that makes the file. speak queues render on the voice queue; render loads the engine when needed
 * and calls synthesizeLine, which runs synthesizePass once at natural speed and again until the
 * length fits. The result then goes to the file queue and on to the caller's callback. The engine
 * lives in a shared box that is filled and emptied by work on the voice queue, and a timer empties
 * it after an idle time.
 */
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"

#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/voice/pack/KokoroVoicePack.h"
#include "Tavlen/voice/speech/KokoroVoiceAssembly.h"
#include "Tavlen/voice/speech/KokoroVoicePieces.h"
#include "TavlenKokoro/KokoroEngine.h"
#include "model/timeline/AIToolFailure.h"
#include "platform/text/Utf16.h"

#include <QTimer>

#include <cmath>
#include <deque>
#include <utility>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotInstalled =
    "Orvik's voices are not downloaded yet. Call add_voiceover with download_voices=true first.";
constexpr const char* kNotLoaded = "Orvik's voice model could not be loaded.";
constexpr const char* kCannotSplit = "This line could not be split into parts Orvik's voice can read.";
constexpr const char* kNothingToSay = "There is nothing to say in this line.";
constexpr const char* kNoWriter = "Orvik cannot write voice-over files in this run.";

// Built on first use and empty until setSharedLineWriter fills it. It has no lock and is read when
// a file is written, so it must be set before lines are spoken.
KokoroVoiceSpeech::LineWriter& sharedWriter() {
    static KokoroVoiceSpeech::LineWriter writer;
    return writer;
}

}  // namespace

KokoroEngineBox::~KokoroEngineBox() = default;

KokoroVoiceSpeech& KokoroVoiceSpeech::shared() {
    // Never deleted, so queued work and callbacks do not meet a destroyed service while the
    // program shuts down.
    static KokoroVoiceSpeech* speech = [] {
        auto* made = new KokoroVoiceSpeech(Options{
            .loader = {},
            .idleDelay = idleUnloadDelay,
            .isInstalled = [] { return KokoroVoicePack::shared().state().kind == KokoroVoicePack::State::Kind::installed; },
            .modelFolder = [] { return KokoroVoicePack::modelDirectory(); },
            .writeLine =
                [](const std::string& text, const std::vector<float>& samples,
                   const std::vector<AIVoiceWords::Marker>& markers, const fs::path& url) {
                    // Looked up for each line, not when the service is made, so the writer may be
                    // set after the first call of shared().
                    if (!sharedWriter()) throw AIToolFailure(kNoWriter);
                    return sharedWriter()(text, samples, markers, url);
                },
            .queue = nullptr});
        made->followPack(KokoroVoicePack::shared());
        return made;
    }();
    return *speech;
}

void KokoroVoiceSpeech::setSharedLineWriter(LineWriter writer) { sharedWriter() = std::move(writer); }

KokoroVoiceSpeech::KokoroVoiceSpeech(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (!options_.loader) options_.loader = defaultModelLoader();
    if (!options_.queue) options_.queue = &MediaRead::voice();
    if (!options_.writeQueue) options_.writeQueue = &MediaRead::voiceFiles();
    // Without an installed check the service counts as not installed, and speak reports that
    // instead of loading anything. A missing writeLine is left empty here and becomes an error
    // when the file is due.
    if (!options_.isInstalled) options_.isInstalled = [] { return false; };
    if (!options_.modelFolder) options_.modelFolder = [] { return KokoroVoicePack::modelDirectory(); };
}

// The engine goes with the box, on whichever thread lets go of it last: queued work keeps it.
KokoroVoiceSpeech::~KokoroVoiceSpeech() = default;

void KokoroVoiceSpeech::speak(const std::string& text, const std::string& language, const std::string& voice,
                              double speed, const fs::path& url, SpeakDone done) {
    const std::weak_ptr<int> alive = alive_;
    if (!options_.isInstalled()) {
        // Posted and not called directly, so that the callback does not run while the caller is
        // still inside speak.
        MainThread::post([alive, done = std::move(done)] {
            if (alive.lock() && done) done(std::nullopt, std::make_exception_ptr(AIToolFailure(kNotInstalled)));
        });
        return;
    }
    // A line is coming, so the idle countdown ends. If the engine's release is already queued, it
    // runs before this line and render loads the engine again.
    if (unloadTask_) unloadTask_->stop();
    const fs::path folder = options_.modelFolder();
    // The line is spoken on the voice queue and its file written on the voice files queue, so
    // that levelling and encoding never hold up the main thread, nor the next line's speaking.
    // Both queues run one operation at a time, so the files are written, and `done` called, in
    // the order of the calls.
    struct Written {
        std::optional<AISpeechSynthesis::Output> output;
        std::exception_ptr error;
    };
    auto finish = [alive, done = std::move(done)](Written result) {
        if (alive.lock() && done) done(std::move(result.output), result.error);
    };
    // The idle time counts from the end of the speaking, spoken or failed, not of the writing.
    auto spoken = [this, alive] {
        MainThread::post([this, alive] {
            if (alive.lock()) scheduleUnload();
        });
    };
    auto write = [text, url, writeLine = options_.writeLine](const RenderResult& result) -> Written {
        // render fills either the line or the error, so the line may be read only after this
        // check. A failed line never reaches the writer.
        if (result.error) return {std::nullopt, result.error};
        try {
            if (!writeLine) throw AIToolFailure(kNoWriter);
            return {writeLine(text, result.line->samples, result.line->markers, url), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    };
    // The work captures copies and the shared box but reads no member of the service, which may be
    // gone by the time it runs.
    options_.queue->add([text, language, voice, speed, folder, box = box_, loader = options_.loader,
                         writeQueue = options_.writeQueue, write = std::move(write), finish = std::move(finish),
                         spoken = std::move(spoken)]() mutable {
        // Held by a shared pointer so that handing the result to the file queue does not copy the
        // samples. render turns what it catches into an error, so the idle countdown below starts
        // after a failed line too.
        auto result = std::make_shared<RenderResult>(render(text, language, voice, speed, folder, *box, loader));
        spoken();
        runThen(*writeQueue, [write = std::move(write), result] { return write(*result); }, std::move(finish));
    });
}

KokoroVoiceSpeech::RenderResult KokoroVoiceSpeech::render(const std::string& text, const std::string& language,
                                                          const std::string& voice, double speed,
                                                          const fs::path& modelFolder, KokoroEngineBox& box,
                                                          const KokoroModelLoader& loader) {
    try {
        // The engine stays in the box for later lines. When loading throws, the box stays empty
        // and the next line tries again.
        if (!box.engine) box.engine = KokoroEngine::load(modelFolder, KokoroComputeUnits::all, loader);
        if (!box.engine) throw AIToolFailure(kNotLoaded);
        KokoroEngineSpeaker speaker(*box.engine);
        return {synthesizeLine(text, language, voice, speaker, speed), nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

KokoroPieceReader::Outcome KokoroVoiceSpeech::synthesizePiece(const KokoroPieceReader::Request& request,
                                                              KokoroSpeaker& speaker) {
    return KokoroPieceReader::read(request, speaker);
}

KokoroVoiceSpeech::Rendered KokoroVoiceSpeech::synthesizePass(const std::u16string& line, const std::string& language,
                                                              const std::string& voice, KokoroSpeaker& speaker,
                                                              float speed) {
    using Kind = KokoroPieceReader::Outcome::Kind;
    std::deque<KokoroVoicePieces::Piece> work;
    for (const KokoroVoicePieces::Piece& p : KokoroVoicePieces::pieces(line)) work.push_back(p);
    std::vector<KokoroVoiceAssembly::SpokenPiece> spoken;
    int attempts = 0;
    auto request = [&](const KokoroVoicePieces::Piece& piece, bool force) {
        // The request only views the line, so the string must outlive the read.
        return KokoroPieceReader::Request{piece, line, language, voice, speed, force};
    };
    while (!work.empty()) {
        // Each piece taken from the list costs one attempt: a line cut once costs three, the whole
        // and its two halves. The forced reading below is not counted. The budget bounds the
        // engine runs spent on one pass.
        if (attempts == retryBudget) throw AIToolFailure(kCannotSplit);
        ++attempts;
        const KokoroVoicePieces::Piece piece = work.front();
        work.pop_front();
        KokoroPieceReader::Outcome outcome = synthesizePiece(request(piece, false), speaker);
        switch (outcome.kind) {
            case Kind::spoken: spoken.push_back(std::move(outcome.piece)); break;
            case Kind::empty: break;
            case Kind::tooLong:
                if (const auto halves = KokoroVoicePieces::split(piece, line)) {
                    // The right half goes in first so that the left one ends up in front. The
                    // pieces must be spoken in reading order, because join puts them together as
                    // they come.
                    work.push_front((*halves)[1]);
                    work.push_front((*halves)[0]);
                } else {
                    // No cut left: spoken as far as the engine's limit reaches.
                    KokoroPieceReader::Outcome forced = synthesizePiece(request(piece, true), speaker);
                    if (forced.kind == Kind::spoken) spoken.push_back(std::move(forced.piece));
                }
                break;
        }
    }
    KokoroVoiceAssembly::Joined joined = KokoroVoiceAssembly::join(spoken, sampleRate, samplesPerFrame);
    // Reached when the line has no letters or digits, or when each of its pieces came back empty
    // or was cut to nothing.
    if (joined.samples.empty()) throw AIToolFailure(kNothingToSay);
    return {std::move(joined.samples), std::move(joined.markers)};
}

KokoroVoiceSpeech::Rendered KokoroVoiceSpeech::synthesizeLine(const std::string& text, const std::string& language,
                                                              const std::string& voice, KokoroSpeaker& speaker,
                                                              double speed) {
    const std::u16string line = platform::text::toUtf16(text);
    Rendered natural = synthesizePass(line, language, voice, speaker, 1.0f);
    if (std::fabs(speed - 1) <= speedDeadBand) return natural;

    // The requested speed is a ratio of lengths, not the engine's own speed. A natural length of
    // 48000 at speed 1.5 asks for 32000 samples, but pauses do not shrink, so the engine at 1.5
    // may give 36000; nextSpeed then answers 1.8.
    const double target = static_cast<double>(natural.samples.size()) / speed;
    const double tolerance = lengthTolerance * target;
    std::vector<KokoroVoiceAssembly::SpeedPoint> points{{1.0, static_cast<double>(natural.samples.size())}};
    double s = speed;
    std::optional<Rendered> best;
    for (int pass = 0; pass < fittingPasses; ++pass) {
        Rendered rendered = synthesizePass(line, language, voice, speaker, static_cast<float>(s));
        const auto length = static_cast<double>(rendered.samples.size());
        // A later pass is not sure to be nearer the target, so the closest one is kept and not the
        // last.
        const bool closer = !best || std::fabs(length - target) < std::fabs(static_cast<double>(best->samples.size()) - target);
        if (closer) best = std::move(rendered);
        if (target > 0 && std::fabs(length - target) <= tolerance) break;
        // The natural pass is the first point, so nextSpeed has two measurements to work from
        // already after the first fitting pass.
        points.push_back({s, length});
        s = KokoroVoiceAssembly::nextSpeed(points, target);
    }
    // Needs at least one fitting pass, otherwise there is no best to return.
    return std::move(*best);
}

void KokoroVoiceSpeech::scheduleUnload() {
    if (!unloadTask_) {
        // A child of the service: it goes with it, and a stopped timer never fires.
        unloadTask_ = new QTimer(this);
        unloadTask_->setSingleShot(true);
        unloadTask_->setTimerType(Qt::PreciseTimer);
        connect(unloadTask_, &QTimer::timeout, this, [this] { unloadEngine(); });
    }
    // Starting a running timer begins its countdown again, so the delay counts from the latest
    // line. A timer must be started on its own thread, which is why speak posts this call to the
    // main thread.
    unloadTask_->start(options_.idleDelay);
}

void KokoroVoiceSpeech::unloadEngine() {
    if (unloadTask_) unloadTask_->stop();
    // The release waits its turn on the voice queue, so it cannot take the engine from a line
    // being spoken. It holds the box and not the service, and so works even after the service is
    // gone.
    options_.queue->add([box = box_] { box->engine.reset(); });
}

void KokoroVoiceSpeech::followPack(KokoroVoicePack& pack) {
    // Lines queued before the signal are still spoken before the engine is let go. Naming this
    // object as the context ends the connection when the service is destroyed.
    connect(&pack, &KokoroVoicePack::deleting, this, [this] { unloadEngine(); });
}

// False before the first line has ended and again once the timer has fired, even if the release is
// still waiting in the queue.
bool KokoroVoiceSpeech::isUnloadScheduled() const { return unloadTask_ && unloadTask_->isActive(); }

}  // namespace tavlen
