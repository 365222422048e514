#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"

#include "Tavlen/ai/audio/AIGeneratedAudio.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/Uuid.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderPrefix = "Tavlen-voice-align-";

// The language subtag of a tag such as "en-GB" or "en_us", lower-cased; empty when the tag is
// not made of letters, digits, "-" and "_".
std::string languageSubtag(const std::string& tag) {
    std::string language;
    for (char c : tag) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '-' || c == '_') break;
        if (!std::isalpha(u)) return {};
        language += static_cast<char>(std::tolower(u));
    }
    for (char c : tag) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '_') return {};
    }
    return language;
}

constexpr const char* kLocaleRecoveryAdvice =
    " For a failed voiceover, keep its recovery_file and existing audio; do not generate it again.";

// English is what this computer's speech model hears: another language is refused as such, and
// English while that model is missing names the package that brings it.
[[noreturn]] void refuseLocale(const std::string& identifier, bool english) {
    const std::string needs = "Splitting several cloned lines needs this computer's speech transcription model for " +
                              platform::text::middleElided(identifier, 40);
    throw AIToolError(needs +
                          (english ? ": PocketSphinx's US English model, which is not installed (the "
                                     "pocketsphinx-en-us package)."
                                   : ", and its only on-device speech model is PocketSphinx's US English one.") +
                          kLocaleRecoveryAdvice,
                      mcpkit::JSONValue::object({}));
}

// Made on entry, removed with all it holds on every way out; a failure to remove is ignored.
class AlignFolder {
public:
    AlignFolder() : path_(fs::temp_directory_path() / (kFolderPrefix + platform::Uuid::random().toString())) {
        fs::create_directories(path_);
        // Only the user reads the speech of an unpaid batch while it is transcribed.
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    ~AlignFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    AlignFolder(const AlignFolder&) = delete;
    AlignFolder& operator=(const AlignFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The lease the model's preparation took, given back on every way out.
class LocaleLease {
public:
    LocaleLease(SpeechModelLeases& leases, std::string locale) : leases_(leases), locale_(std::move(locale)) {}
    ~LocaleLease() { leases_.release(locale_); }
    LocaleLease(const LocaleLease&) = delete;
    LocaleLease& operator=(const LocaleLease&) = delete;

private:
    SpeechModelLeases& leases_;
    std::string locale_;
};

}  // namespace

void VoiceTranscriptionStop::stop() {
    std::lock_guard guard(lock_);
    stopped_ = true;
    if (active_) active_->cancel();
}

bool VoiceTranscriptionStop::isStopped() const {
    std::lock_guard guard(lock_);
    return stopped_;
}

void VoiceTranscriptionStop::attach(SpeechTranscriptionService* service) {
    std::lock_guard guard(lock_);
    active_ = service;
}

void VoiceTranscriptionStop::detach() {
    std::lock_guard guard(lock_);
    active_ = nullptr;
}

bool needsVoiceTranscription(const PellamVoicePlan& plan) {
    if (plan.model.kind != "voice_clone") return false;
    return std::any_of(plan.batches.begin(), plan.batches.end(),
                       [](const PellamVoicePlan::Batch& batch) { return batch.speech.parts.size() > 1; });
}

std::string voiceTranscriptionLocale(const std::string& identifier, SpeechEngine& engine) {
    if (identifier.size() > 64 || languageSubtag(identifier) != "en") refuseLocale(identifier, false);
    const std::optional<std::string> supported = engine.supportedLocale("en");
    if (!supported) refuseLocale(identifier, true);
    for (const std::string& installed : engine.installedLocales())
        if (installed == *supported) return *supported;
    refuseLocale(identifier, true);
}

std::string voiceTranscriptionLocale(const std::string& identifier) {
    return voiceTranscriptionLocale(identifier, PocketSphinxEngine::system());
}

PellamVoiceAudio::PCM decodeVoiceFile(const fs::path& url) {
    return run(MediaRead::voice(), [url] { return PellamVoiceAudio::decode(url); }).get();
}

std::vector<TimedWord> transcribeVoiceFile(const fs::path& url, const std::string& locale,
                                           const std::shared_ptr<VoiceTranscriptionStop>& stop) {
    AlignFolder folder;
    const PellamVoiceAudio::PCM pcm = decodeVoiceFile(url);
    const double duration = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
    // The read stops as soon as the transcription is stopped, not only after it.
    const fs::path window =
        AudioWindowReader::read(url, 0, duration, folder.path(), [stop] { return stop && stop->isStopped(); });
    SpeechTranscriptionService service;
    service.prepare(locale, {});
    LocaleLease lease(service.leases(), locale);
    if (stop) {
        stop->attach(&service);
        if (stop->isStopped()) {
            stop->detach();
            throw AudioWindowReader::CancellationError();
        }
    }
    std::vector<TimedWord> words;
    try {
        words = service.transcribe(window.string(), locale, {}, 0);
    } catch (...) {
        if (stop) stop->detach();
        throw;
    }
    if (stop) {
        stop->detach();
        // A stopped recogniser ends early with what it heard so far, which is no answer.
        if (stop->isStopped()) throw AudioWindowReader::CancellationError();
    }
    return words;
}

std::vector<TimedWord> voiceLineWords(const std::vector<TimedWord>& words, double duration) {
    std::vector<TimedWord> kept;
    for (const TimedWord& word : words) {
        if (!(word.start < duration)) continue;  // a start at the end, or no number, is no word of the line
        TimedWord w = word;
        w.start = std::max(w.start, 0.0);
        // An end that is no number ends with the line.
        w.end = std::isnan(w.end) ? duration : std::min(w.end, duration);
        kept.push_back(std::move(w));
    }
    return kept;
}

AISpeechSynthesis::Output writeVoiceLine(const std::vector<float>& samples, double sampleRate,
                                         const std::vector<TimedWord>& words, const fs::path& destination) {
    const std::vector<float> written =
        run(MediaRead::voice(), [&] { return writeVoiceoverAudio(samples, sampleRate, destination); }).get();
    AISpeechSynthesis::Output output;
    output.url = destination;
    output.duration = static_cast<double>(written.size()) / sampleRate;
    output.words = voiceLineWords(words, output.duration);
    return output;
}

}  // namespace tavlen
