#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"

#include <pocketsphinx.h>
#include <sndfile.h>
#include <sphinxbase/err.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "model/project/Localized.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Utf8.h"

namespace tavlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* unsupportedMessage = "Speech transcription doesn't support \u201c%@\u201d on this computer.";
constexpr std::size_t blockSamples = 2048;  // as the command line reads a file
constexpr std::size_t maxAlignedTextBytes = 64 * 1024;
constexpr int sampleRate = 16000;
// An interim text about once a second of audio.
constexpr int volatileEveryBlocks = 8;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Files tag their audio with three-letter codes ("eng"); models are named by two-letter ones.
std::string twoLetterLanguage(const std::string& language) {
    if (language.size() != 3) return language;
    static const std::map<std::string, std::string> byThreeLetters = [] {
        std::map<std::string, std::string> map;
        for (const char* const* code = uloc_getISOLanguages(); code && *code; ++code) {
            const char* three = uloc_getISO3Language(*code);
            if (three && *three) map.emplace(three, *code);
        }
        return map;
    }();
    const auto it = byThreeLetters.find(language);
    return it == byThreeLetters.end() ? language : it->second;
}

struct LocaleName {
    std::string language;
    std::string region;
};

// "en_US.UTF-8", "en-us", "en-Latn-US" → language "en", region "US".
LocaleName parseLocale(std::string identifier) {
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    std::replace(identifier.begin(), identifier.end(), '_', '-');
    LocaleName name;
    std::size_t at = 0;
    bool first = true;
    while (at <= identifier.size()) {
        const std::size_t dash = identifier.find('-', at);
        const std::string part = identifier.substr(at, dash == std::string::npos ? std::string::npos : dash - at);
        if (first) {
            name.language = twoLetterLanguage(lower(part));
            first = false;
        } else if (name.region.empty() &&
                   ((part.size() == 2 && std::isalpha(static_cast<unsigned char>(part[0]))) ||
                    (part.size() == 3 && std::isdigit(static_cast<unsigned char>(part[0]))))) {
            name.region = upper(part);
        }
        if (dash == std::string::npos) break;
        at = dash + 1;
    }
    return name;
}

std::string localeOfFolder(const std::string& folder) {
    const LocaleName n = parseLocale(folder);
    return n.region.empty() ? n.language : n.language + "-" + n.region;
}

std::optional<fs::path> firstFile(const fs::path& folder, const std::vector<std::string>& suffixes,
                                  const std::string& avoid) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!avoid.empty() && name.find(avoid) != std::string::npos) continue;
        for (const auto& s : suffixes)
            if (name.size() > s.size() && name.ends_with(s) && it->is_regular_file(ec)) found.push_back(it->path());
    }
    if (found.empty()) return std::nullopt;
    std::sort(found.begin(), found.end());
    return found.front();
}

void quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// Drops the alternative-pronunciation mark: "read(2)" is the word "read".
std::string plainWord(std::string word) {
    if (const auto open = word.rfind('('); open != std::string::npos && open > 0 && word.back() == ')')
        word.erase(open);
    return word;
}

bool isFiller(const std::string& word) { return word.empty() || word.front() == '<' || word.front() == '['; }

}  // namespace

struct PocketSphinxEngine::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    int frameRate = 100;

    // `aligning`: a decoder that follows a known text. Every frame of the audio is decoded, so
    // that word times count the pauses too (by default the front end drops the frames its voice
    // detection calls silence, and times inside an utterance run short by the pauses it
    // dropped), and its beams are wide: a grammar of one path is cheap to search, and a narrow
    // beam loses that path on a voice the model hears badly.
    explicit Decoder(const Model& model, bool aligning = false) {
        quietLibrary();
        if (aligning)
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic.c_str(), "-lm",
                                 model.languageModel.c_str(), "-dict", model.dictionary.c_str(), "-logfn", "/dev/null",
                                 "-remove_silence", "no", "-beam", "1e-100", "-pbeam", "1e-100", "-wbeam", "1e-80",
                                 nullptr);
        else
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic.c_str(), "-lm",
                                 model.languageModel.c_str(), "-dict", model.dictionary.c_str(), "-logfn", "/dev/null",
                                 nullptr);
        if (!config) throw std::runtime_error(localizedFormat("The speech model for \u201c%@\u201d could not be loaded.", model.locale));
        ps = ps_init(config);
        if (!ps) {
            cmd_ln_free_r(config);
            throw std::runtime_error(localizedFormat("The speech model for \u201c%@\u201d could not be loaded.", model.locale));
        }
        frameRate = cmd_ln_int32_r(config, "-frate");
        if (frameRate <= 0) frameRate = 100;
    }
    ~Decoder() {
        if (ps) ps_free(ps);
        if (config) cmd_ln_free_r(config);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// The unused decoders of one locale: one is loaded ahead while the locale is reserved. A
// locale is reserved or not, as with the system's model store: reserving it again changes
// nothing, and one release gives it back.
struct PocketSphinxEngine::Pool {
    Model model;
    std::mutex mutex;
    std::vector<std::unique_ptr<Decoder>> idle;
    bool reserved = false;

    std::unique_ptr<Decoder> borrow() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                auto d = std::move(idle.back());
                idle.pop_back();
                return d;
            }
        }
        return std::make_unique<Decoder>(model);
    }
    // Only a decoder that has not decoded yet is kept: one that has carries what it learnt of
    // the last file (the running cepstral mean, the noise floor) into the next, and every file
    // is to be heard as the command line hears it.
    void keepFresh(std::unique_ptr<Decoder> d) {
        std::lock_guard lock(mutex);
        if (reserved) idle.push_back(std::move(d));
    }
};

namespace {

class SoundIn {
public:
    explicit SoundIn(const std::string& path) {
        SF_INFO info{};
        file_ = sf_open(path.c_str(), SFM_READ, &info);
        if (!file_)
            throw std::runtime_error(
                localizedFormat("The audio file \u201c%@\u201d couldn't be opened.", fs::path(path).filename().string()));
        if (info.samplerate != sampleRate || info.channels != 1) {
            sf_close(file_);
            file_ = nullptr;
            throw std::runtime_error(
                localizedFormat("The audio file \u201c%@\u201d is not 16 kHz mono audio.", fs::path(path).filename().string()));
        }
    }
    ~SoundIn() {
        if (file_) sf_close(file_);
    }
    SoundIn(const SoundIn&) = delete;
    SoundIn& operator=(const SoundIn&) = delete;
    std::size_t read(short* out, std::size_t n) {
        const sf_count_t got = sf_read_short(file_, out, static_cast<sf_count_t>(n));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

private:
    SNDFILE* file_ = nullptr;
};

class PocketSphinxAnalysis final : public SpeechAnalysis {
public:
    PocketSphinxAnalysis(std::shared_ptr<PocketSphinxEngine::Pool> pool, const std::string& file)
        : pool_(std::move(pool)), in_(file) {}

    void cancel() override { cancelled_ = true; }

    void analyze(const std::function<void(const SpeechResult&)>& onResult) override {
        auto decoder = pool_->borrow();
        ps_decoder_t* ps = decoder->ps;
        const double frameRate = decoder->frameRate;
        if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0) throw std::runtime_error(localized("Speech recognition failed."));
        std::vector<short> block(blockSamples);
        bool uttStarted = false;
        int blocks = 0;
        std::string lastVolatile;
        const auto finish = [&] {
            SpeechResult result;
            result.isFinal = true;
            for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
                const char* raw = ps_seg_word(seg);
                const std::string word = plainWord(raw ? raw : "");
                if (isFiller(word)) continue;
                int sf = 0, ef = 0;
                ps_seg_frames(seg, &sf, &ef);
                const double posterior = logmath_exp(ps_get_logmath(ps), ps_seg_prob(seg, nullptr, nullptr, nullptr));
                SpeechRun run;
                run.text = (result.runs.empty() ? "" : " ") + word;
                run.audioTimeRange = SourceRange{sf / frameRate, (ef + 1) / frameRate};
                if (std::isfinite(posterior)) run.confidence = std::clamp(posterior, 0.0, 1.0);
                result.text += run.text;
                result.runs.push_back(std::move(run));
            }
            if (!result.runs.empty()) onResult(result);
            lastVolatile.clear();
        };
        for (;;) {
            if (cancelled_) break;
            const std::size_t n = in_.read(block.data(), block.size());
            if (n == 0) break;
            if (ps_process_raw(ps, block.data(), n, FALSE, FALSE) < 0) {
                ps_end_utt(ps);
                throw std::runtime_error(localized("Speech recognition failed."));
            }
            const bool inSpeech = ps_get_in_speech(ps) != 0;
            if (inSpeech && !uttStarted) uttStarted = true;
            if (!inSpeech && uttStarted) {
                ps_end_utt(ps);
                finish();
                ps_start_utt(ps);
                uttStarted = false;
            }
            if (uttStarted && ++blocks % volatileEveryBlocks == 0) {
                const char* hyp = ps_get_hyp(ps, nullptr);
                if (hyp && *hyp && lastVolatile != hyp) {
                    lastVolatile = hyp;
                    onResult(SpeechResult{false, lastVolatile, {}});
                }
            }
        }
        ps_end_utt(ps);
        if (uttStarted) finish();
    }

private:
    std::shared_ptr<PocketSphinxEngine::Pool> pool_;
    SoundIn in_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

namespace {

// One word of an aligned text, and whether a line of the text begins with it.
struct TextWord {
    std::string text;
    bool startsLine = false;
};

std::vector<TextWord> textWords(const std::string& text) {
    std::vector<TextWord> words;
    TextWord word;
    bool lineBreak = false;  // a line feed since the last word
    for (std::size_t at = 0; at < text.size();) {
        const platform::text::utf8::Decoded d = platform::text::utf8::decode(text, at);
        const bool kept = d.valid && (platform::text::isLetterOrNumber(d.scalar) || d.scalar == U'\'' || d.scalar == U'\u2019');
        if (kept) {
            if (word.text.empty()) word.startsLine = std::exchange(lineBreak, false);
            // A typographic apostrophe is the dictionary's plain one.
            word.text += d.scalar == U'\u2019' ? std::string("'") : text.substr(at, d.length);
        } else {
            if (!word.text.empty()) words.push_back(std::exchange(word, {}));
            if (d.valid && d.scalar == U'\n') lineBreak = true;
        }
        at += d.length;
    }
    if (!word.text.empty()) words.push_back(std::move(word));
    // Apostrophes around a word ("'tis" aside) are quotation marks, not part of it; a line that
    // began with one begins with the word after it.
    std::vector<TextWord> out;
    bool startsLine = false;
    for (TextWord& w : words) {
        startsLine = startsLine || w.startsLine;
        while (!w.text.empty() && w.text.back() == '\'') w.text.pop_back();
        while (!w.text.empty() && w.text.front() == '\'') w.text.erase(w.text.begin());
        if (w.text.empty()) continue;
        out.push_back({std::move(w.text), startsLine && !out.empty()});
        startsLine = false;
    }
    return out;
}

}  // namespace

std::vector<std::string> PocketSphinxEngine::alignmentWords(const std::string& text) {
    std::vector<std::string> out;
    for (TextWord& w : textWords(text)) out.push_back(std::move(w.text));
    return out;
}

std::optional<std::vector<PocketSphinxEngine::AlignedWord>> PocketSphinxEngine::align(const std::string& file,
                                                                                         const std::string& locale,
                                                                                         const std::string& text,
                                                                                         const std::atomic<bool>& cancelled) {
    auto p = pool(locale);
    if (!p) throw std::runtime_error(localizedFormat(unsupportedMessage, locale));
    // The sync's scripts are a few thousand characters; anything far past that is not searched.
    if (text.size() > maxAlignedTextBytes) return std::nullopt;
    const std::vector<TextWord> written = textWords(text);
    if (written.empty()) return std::nullopt;
    SoundIn in(file);
    // A decoder of its own: its search is changed to the grammar, so it never goes back to the pool.
    auto decoder = std::make_unique<Decoder>(p->model, true);
    ps_decoder_t* ps = decoder->ps;
    std::vector<std::string> spoken;
    std::string grammar = "#JSGF V1.0;\ngrammar script;\npublic <script> =";
    for (const TextWord& w : written) {
        const std::string key = platform::text::lowercased(w.text);
        char* phones = ps_lookup_word(ps, key.c_str());
        if (!phones) return std::nullopt;  // a word the model cannot say
        std::free(phones);
        spoken.push_back(key);
        grammar += " " + key;
    }
    grammar += ";\n";
    if (ps_set_jsgf_string(ps, "script", grammar.c_str()) < 0 || ps_set_search(ps, "script") < 0) return std::nullopt;
    // The whole window as one utterance: the grammar spans every pause of the narration, and the
    // cepstral mean is that of the whole window rather than one learnt on the way.
    std::vector<short> samples;
    std::vector<short> block(blockSamples);
    for (;;) {
        if (cancelled.load()) return std::nullopt;
        const std::size_t n = in.read(block.data(), block.size());
        if (n == 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (samples.empty() || cancelled.load()) return std::nullopt;
    if (ps_start_utt(ps) < 0) throw std::runtime_error(localized("Speech recognition failed."));
    if (ps_process_raw(ps, samples.data(), samples.size(), FALSE, TRUE) < 0) {
        ps_end_utt(ps);
        throw std::runtime_error(localized("Speech recognition failed."));
    }
    ps_end_utt(ps);
    struct Segment {
        std::string word;  // empty for silence and noise
        int first = 0, last = 0;
    };
    std::vector<Segment> segments;
    std::size_t words = 0;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char* raw = ps_seg_word(seg);
        const std::string word = plainWord(raw ? raw : "");
        int sf = 0, ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        if (isFiller(word)) {
            segments.push_back({"", sf, ef});
            continue;
        }
        if (words == spoken.size() || word != spoken[words]) {
            ps_seg_free(seg);
            return std::nullopt;  // not the grammar's path: the decoder gave up before its end
        }
        segments.push_back({word, sf, ef});
        ++words;
    }
    if (words != spoken.size()) return std::nullopt;

    // The decoder often hands the quiet tail of a word (a fading vowel, a released consonant)
    // to the pause after it. A word next to a pause reaches into it as far as the sound stays
    // above a floor 30 dB under the window's loudest frame without a quiet stretch as long as a
    // pause.
    const std::size_t frameSamples = static_cast<std::size_t>(sampleRate / decoder->frameRate);
    std::vector<double> level(samples.size() / std::max<std::size_t>(frameSamples, 1), -300.0);
    double loudest = -300;
    for (std::size_t f = 0; f < level.size(); ++f) {
        double sum = 0;
        for (std::size_t i = f * frameSamples; i < (f + 1) * frameSamples; ++i) sum += double(samples[i]) * samples[i];
        level[f] = 10 * std::log10(sum / double(frameSamples) / (32768.0 * 32768.0) + 1e-30);
        loudest = std::max(loudest, level[f]);
    }
    const double floorLevel = loudest - 30;
    // A quiet stretch this long is a pause, where a word's reach ends at the pause's start: a
    // stop consonant's closure is shorter, a breath between phrases longer.
    const int pauseFrames = std::max(1, static_cast<int>(std::lround(decoder->frameRate * 0.07)));
    const int frames = static_cast<int>(level.size());
    const auto sounding = [&](int f) { return f >= 0 && f < frames && level[static_cast<std::size_t>(f)] >= floorLevel; };
    // The farthest sounding frame from `from` towards `to` (step ±1) before a pause; `from` itself
    // when none sounds.
    const auto reach = [&](int from, int to, int step) {
        int found = from, quiet = 0;
        for (int f = from + step; step > 0 ? f <= to : f >= to; f += step) {
            if (sounding(f)) {
                found = f;
                quiet = 0;
            } else if (++quiet >= pauseFrames) {
                break;
            }
        }
        return found;
    };
    // Where two words meet, the pause between them is the longest quiet stretch near the
    // decoder's edge: the first word ends where it begins, the next starts where it ends. Where
    // the decoder heard a silence there, any quiet stretch of a few frames is that pause: a short
    // pause (81 ms, 111 ms) that the first word's fading tail partly fills leaves less quiet than
    // a pause's length, and the reach above would run through it to the silence's far end, into
    // the next word. Where the decoder heard none (it may hand a short pause to either word), the
    // stretch must be as long as a pause, so that a stop consonant's closure stays in its word.
    // With no such stretch the decoder's edge stands, with the reach beside a silence.
    struct Placed {
        int first = 0, last = 0;
        int fillerBefore = -1, fillerAfter = -1;  // the silence segment beside it, when there is one
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        if (seg.word.empty()) continue;
        Placed p{seg.first, seg.last};
        if (i > 0 && segments[i - 1].word.empty()) p.fillerBefore = static_cast<int>(i - 1);
        if (i + 1 < segments.size() && segments[i + 1].word.empty()) p.fillerAfter = static_cast<int>(i + 1);
        placed.push_back(p);
    }
    // How far from the decoder's edge a pause is looked for: past the farthest the decoder
    // misplaces an edge, short of the middle of a spoken word.
    const int nearFrames = std::max(1, static_cast<int>(std::lround(decoder->frameRate * 0.2)));
    // The least quiet that marks a pause the decoder heard: more than a frame's flicker.
    const int heardPauseFrames = std::max(1, static_cast<int>(std::lround(decoder->frameRate * 0.03)));
    // The longest run of quiet frames within [from, to] that begins by `latest`; its first and
    // last frame.
    const auto longestQuiet = [&](int from, int to, int latest) {
        std::pair<int, int> best{0, -1};
        for (int f = from; f <= to;) {
            if (sounding(f)) {
                ++f;
                continue;
            }
            const int begin = f;
            while (f <= to && !sounding(f)) ++f;
            if (begin <= latest && f - begin > best.second - best.first + 1) best = {begin, f - 1};
        }
        return best;
    };
    std::vector<bool> parted(placed.size(), false);  // the pause after word k was found
    for (std::size_t k = 0; k + 1 < placed.size(); ++k) {
        Placed& a = placed[k];
        Placed& b = placed[k + 1];
        Placed* const c = k + 2 < placed.size() ? &placed[k + 2] : nullptr;
        const int from = std::max(a.first + 1, a.last - nearFrames);
        const int to = std::min(b.last - 1, b.first + nearFrames);
        auto [begin, end] = longestQuiet(from, to, to);
        // Where a line of the text ends the reader pauses, however briefly: a room's echo may leave
        // only a few quiet frames of it, and the decoder may put the next line's first word into
        // that echo. Then the pause is the quiet stretch that the word's decoded end runs into,
        // looked for up to the word after it.
        const bool lineEnds = written[k + 1].startsLine;
        const int shortest = a.fillerAfter >= 0 || lineEnds ? heardPauseFrames : pauseFrames;
        if (lineEnds && end - begin + 1 < shortest)
            std::tie(begin, end) = longestQuiet(from, std::min(c ? c->last - 1 : frames - 1, b.first + nearFrames), b.last);
        if (end - begin + 1 < shortest || begin - 1 < a.first) continue;
        int first = end + 1, last = b.last;
        if (first > last) {
            // The line's first word lies in the pause: it keeps its length from the pause's end,
            // and the word after it gives way.
            last = first + (b.last - b.first);
            if (c && last >= c->last) continue;
            if (c) c->first = std::max(c->first, last + 1);
        }
        a.last = begin - 1;
        b.first = first;
        b.last = last;
        parted[k] = true;
    }
    std::vector<AlignedWord> found;
    const double frameRate = decoder->frameRate;
    int previousLast = -1;  // the last frame of the word before, as far as it reaches
    for (std::size_t k = 0; k < placed.size(); ++k) {
        int first = placed[k].first, last = placed[k].last;
        if ((k == 0 || !parted[k - 1]) && placed[k].fillerBefore >= 0)
            first = reach(first, std::max(segments[static_cast<std::size_t>(placed[k].fillerBefore)].first, previousLast + 1), -1);
        if ((k + 1 == placed.size() || !parted[k]) && placed[k].fillerAfter >= 0)
            last = reach(last, segments[static_cast<std::size_t>(placed[k].fillerAfter)].last, +1);
        found.push_back({written[found.size()].text, first / frameRate, (last + 1) / frameRate});
        previousLast = last;
    }
    if (found.size() != spoken.size()) return std::nullopt;
    return found;
}

PocketSphinxEngine::PocketSphinxEngine(std::filesystem::path root) : root_(std::move(root)) {}
PocketSphinxEngine::~PocketSphinxEngine() = default;

PocketSphinxEngine& PocketSphinxEngine::system() {
    // Leaked on purpose, as its leases are: a decoder may still run on a read queue's thread at exit.
    static auto* engine = new PocketSphinxEngine;
    return *engine;
}

std::vector<PocketSphinxEngine::Model> PocketSphinxEngine::models() {
    std::vector<Model> found;
    std::error_code ec;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!it->is_directory(e)) continue;
        const fs::path folder = it->path();
        const std::string name = folder.filename().string();
        std::optional<fs::path> acoustic;
        if (fs::exists(folder / name / "mdef", e)) acoustic = folder / name;
        for (fs::directory_iterator sub(folder, e), subEnd; !acoustic && !e && sub != subEnd; sub.increment(e)) {
            std::error_code e2;
            if (sub->is_directory(e2) && fs::exists(sub->path() / "mdef", e2)) acoustic = sub->path();
        }
        auto lm = firstFile(folder, {".lm.bin", ".lm.DMP", ".lm"}, "-phone");
        auto dict = firstFile(folder, {".dict", ".dic"}, "");
        if (acoustic && lm && dict) found.push_back({localeOfFolder(name), *acoustic, *lm, *dict});
    }
    std::sort(found.begin(), found.end(), [](const Model& a, const Model& b) { return a.locale < b.locale; });
    return found;
}

std::vector<std::string> PocketSphinxEngine::installedLocales() {
    std::vector<std::string> out;
    for (const auto& m : models()) out.push_back(m.locale);
    return out;
}

std::optional<std::string> PocketSphinxEngine::supportedLocale(const std::string& identifier) {
    const LocaleName wanted = parseLocale(identifier);
    if (wanted.language.empty()) return std::nullopt;
    for (const auto& m : models()) {
        const LocaleName have = parseLocale(m.locale);
        if (have.language == wanted.language && (wanted.region.empty() || have.region == wanted.region)) return m.locale;
    }
    return std::nullopt;
}

SpeechEngine::AssetStatus PocketSphinxEngine::status(const std::string& locale) {
    for (const auto& m : models())
        if (m.locale == locale) return AssetStatus::installed;
    return AssetStatus::unsupported;
}

std::shared_ptr<PocketSphinxEngine::Pool> PocketSphinxEngine::pool(const std::string& locale) {
    std::lock_guard lock(mutex_);
    if (auto it = pools_.find(locale); it != pools_.end()) return it->second;
    for (const auto& m : models()) {
        if (m.locale != locale) continue;
        auto p = std::make_shared<Pool>();
        p->model = m;
        pools_[locale] = p;
        return p;
    }
    return nullptr;
}

void PocketSphinxEngine::reserve(const std::string& locale) {
    auto p = pool(locale);
    if (!p) throw std::runtime_error(localizedFormat(unsupportedMessage, locale));
    {
        std::lock_guard lock(p->mutex);
        if (p->reserved) return;
        p->reserved = true;
    }
    // Loading the model is the slow part of a first window: do it while reserving.
    std::unique_ptr<Decoder> d;
    try {
        d = std::make_unique<Decoder>(p->model);
    } catch (...) {
        std::lock_guard lock(p->mutex);
        p->reserved = false;
        throw;
    }
    p->keepFresh(std::move(d));
}

void PocketSphinxEngine::releaseReservation(const std::string& locale) {
    auto p = pool(locale);
    if (!p) return;
    std::vector<std::unique_ptr<Decoder>> freed;
    std::lock_guard lock(p->mutex);
    p->reserved = false;
    freed.swap(p->idle);
}

bool PocketSphinxEngine::holdsDecoders(const std::string& locale) {
    auto p = pool(locale);
    if (!p) return false;
    std::lock_guard lock(p->mutex);
    return !p->idle.empty();
}

std::unique_ptr<SpeechInstallation> PocketSphinxEngine::installationRequest(const std::string&) { return nullptr; }

std::unique_ptr<SpeechAnalysis> PocketSphinxEngine::openAnalysis(const std::string& file, const std::string& locale) {
    auto p = pool(locale);
    if (!p) throw std::runtime_error(localizedFormat(unsupportedMessage, locale));
    return std::make_unique<PocketSphinxAnalysis>(std::move(p), file);
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> raw;
    if (const char* language = std::getenv("LANGUAGE"); language && *language) {
        std::string_view rest(language);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            raw.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(name); v && *v) {
            raw.emplace_back(v);
            break;
        }
    }
    std::vector<std::string> out;
    for (const auto& r : raw) {
        const LocaleName n = parseLocale(r);
        if (n.language.empty() || n.language == "c" || n.language == "posix") continue;
        std::string id = n.region.empty() ? n.language : n.language + "-" + n.region;
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
    }
    return out;
}

}  // namespace tavlen
