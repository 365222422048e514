/*
 * Runs subtitle texts through one long-lived engine process and pairs the answers with their
 * requests purely by order. Preparation picks the mode, has a tool print its pipeline script and
 * starts that script under bash on a thread of its own. A batch is cleaned, deformatted and
 * written to the process; the output sink collects the answers, and the calling thread waits for
 * them on a condition variable. The collected output, the end state and the pipeline pointer are
 * shared under one lock, while cancellation is an atomic flag that stays set once raised.
 */
#include "Tavlen/subtitles/translation/ApertiumTranslationSession.h"

#include "model/project/Localized.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace tavlen {

namespace {

// Between the texts of a batch on the way in: a paragraph break around a record separator, so
// that the deformatter ends each text as it ends a whole input.
constexpr std::string_view kJoin = "\n\n\x1e\n\n";
// The same separator as the deformatter writes it, and as the reformatter gets it back.
constexpr std::string_view kDeformattedJoin = "[\n\n]\x1e.[][\n\n]";

// Gives one part more than there are separators, so an empty text yields one empty part and the
// count can be checked against the texts sent.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        parts.emplace_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    parts.emplace_back(text);
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// apertium-destxt's form of a text that holds no tilde, tab, carriage return and no two white
// space characters in a row: the stream characters escaped, each line break a superblank, and
// the period it adds at the end of an input. Other texts go through apertium-destxt itself.
std::optional<std::string> quickDeformat(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    bool lastWasSpace = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        // Two spaces, or a line break followed by a space, already count as white space in a row
        // and send the text to the real tool.
        if (c == '~' || c == '\t' || c == '\r' || (space && lastWasSpace)) return std::nullopt;
        lastWasSpace = space;
        switch (c) {
            // With the escapes, line breaks and ending together, "Hi [x]\nyou" becomes "Hi
            // \[x\][\n]you.[]", where \n stands for a real line break.
            case '[': case ']': case '^': case '$': case '<': case '>': case '\\': case '@': case '/': case '{': case '}':
                out += '\\';
                out += c;
                break;
            case '\n':
                out += "[\n]";
                break;
            default:
                out += c;
        }
    }
    out += ".[]";
    return out;
}

// What apertium-retxt makes of an answer: the period the deformatter added is dropped with its
// empty superblank, superblanks give back their white space, escapes their character.
std::string reformat(std::string_view answer) {
    std::string out;
    out.reserve(answer.size());
    bool inBlank = false;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const char c = answer[i];
        // Escapes are handled before brackets, so an escaped "[" comes out as a plain character
        // and opens no superblank.
        if (c == '\\' && i + 1 < answer.size()) {
            out += answer[++i];
        } else if (!inBlank && c == '[') {
            if (i + 1 < answer.size() && answer[i + 1] == ']') {
                // Only a period directly before the empty superblank goes: "Hola.[]" gives "Hola",
                // and "Hola..[]" keeps one period. If the engine put something else last, nothing
                // is removed.
                if (!out.empty() && out.back() == '.') out.pop_back();
                ++i;
            } else {
                inBlank = true;
            }
        } else if (inBlank && c == ']') {
            inBlank = false;
        } else {
            out += c;
        }
    }
    return out;
}

// Without a detail the message is the general sentence alone.
TranslationError engineError(const std::string& detail) {
    std::string message = localized("The translator failed.");
    if (!detail.empty()) message += " " + detail;
    return TranslationError(TranslationError::Kind::engineFailed, message);
}

}  // namespace

ApertiumTranslationSession::ApertiumTranslationSession(TranslationConfiguration configuration,
                                                       LanguageAvailability availability)
    : configuration_(std::move(configuration)), availability_(std::move(availability)) {}

// The runner thread uses the lock, the output buffer and the pipeline, so it must be joined before
// the members are destroyed; destroying a joinable std::thread would also terminate the program.
// Cancelling and closing the input come first so that the join has an end to wait for.
ApertiumTranslationSession::~ApertiumTranslationSession() {
    cancel();
    if (input_) input_->close();
    if (runner_.joinable()) runner_.join();
}

std::string ApertiumTranslationSession::engineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Bytes of multi-byte UTF-8 characters would be negative in a signed char and fall below
        // 0x20; the cast keeps them. NUL is dropped here too, which keeps it free to mark the end
        // of a text in the batch.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) continue;
        out += c;
    }
    return std::string(platform::text::trimWhiteSpace(out));
}

void ApertiumTranslationSession::throwIfCancelled() const {
    if (cancelled_.load()) throw TranslationCancelledError();
}

void ApertiumTranslationSession::cancel() {
    // Set before the lock is taken: a waiter in translations() holds the lock from its check of
    // the flag until it sleeps, so it either sees the flag or gets the notification.
    cancelled_.store(true);
    std::lock_guard guard(lock_);
    if (pipeline_) pipeline_->cancel();
    changed_.notify_all();
}

std::string ApertiumTranslationSession::runTool(std::string_view name, const std::vector<std::string>& arguments,
                                                std::string input) {
    const std::filesystem::path executable = ApertiumPairs::tool(name);
    if (executable.empty())
        throw TranslationError(TranslationError::Kind::notInstalled,
                               localized("The translation model isn't installed. Try again and approve the model download when it appears."));
    FFmpegProcess run;
    auto feed = std::make_shared<ChildInput>();
    feed->write(std::move(input));
    // All input is queued and closed before the run, so the tool reaches the end of its input
    // without a second thread feeding it.
    feed->close();
    std::string output;
    run.setStandardInput(feed);
    run.setStandardOutputSink([&](std::string_view chunk) { output.append(chunk); });
    run.setTimeLimit(std::chrono::seconds(kBatchSeconds));
    // cancel() reaches only the long-lived pipeline, so this short run has to poll the flag
    // itself.
    run.setCancelCheck([this] { return cancelled_.load(); });
    try {
        run.run(executable, arguments, std::nullopt, {});
    } catch (const FFmpegProcessError& e) {
        // Cancellation keeps its own exception type, so callers can tell it from an engine
        // failure.
        if (e.kind() == FFmpegProcessError::Kind::cancelled) throw TranslationCancelledError();
        throw engineError(e.errorDescription());
    }
    return output;
}

void ApertiumTranslationSession::prepareTranslation() {
    throwIfCancelled();
    // A set mode means the pipeline was already started, so a repeated call does nothing. The
    // checks below throw before the mode is set, so preparation can be tried again after they
    // fail.
    if (!mode_.empty()) return;
    std::string source;
    if (configuration_.source) {
        source = *configuration_.source;
    } else {
        // Apertium can't tell the language of a text; one installed pair into the target is
        // taken as the answer, more than one leaves the language unknown.
        const std::vector<std::string> candidates = availability_.sourcesInto(configuration_.target);
        // No candidate fails as well as several: with pairs from both "en" and "fr" into "es" the
        // list has two entries and the source stays unknown.
        if (candidates.size() != 1)
            throw TranslationError(TranslationError::Kind::unableToIdentifyLanguage,
                                   localized("Couldn't identify the subtitle language, so it can't be translated automatically."));
        source = candidates.front();
    }
    const auto pair = ApertiumPairs::find(availability_.pairs(), source, configuration_.target);
    if (!pair)
        throw TranslationError(TranslationError::Kind::unsupportedLanguagePairing,
                               localized("Translation between these two languages isn't supported on this computer."));
    destxt_ = ApertiumPairs::tool("apertium-destxt");
    const std::filesystem::path bash = ApertiumPairs::tool("bash");
    if (destxt_.empty() || bash.empty())
        throw TranslationError(TranslationError::Kind::notInstalled,
                               localized("The translation model isn't installed. Try again and approve the model download when it appears."));
    const std::filesystem::path modeFile = ApertiumPairs::modesFolder() / (pair->mode + ".mode");
    // The pair's pipeline with every stage flushing at each NUL.
    const std::string pipeline = runTool("apertium-wblank-mode", {"-z", modeFile.string()}, {});
    // An empty script would make bash exit at once without translating anything, so it is reported
    // here.
    if (platform::text::trimWhiteSpace(pipeline).empty()) throw engineError({});
    throwIfCancelled();

    std::lock_guard guard(lock_);
    mode_ = pair->mode;
    input_ = std::make_shared<ChildInput>();
    pipeline_ = std::make_unique<FFmpegProcess>();
    pipeline_->setStandardInput(input_);
    pipeline_->setStandardOutputSink([this](std::string_view chunk) {
        // The sink and translations() share the buffer. A chunk may end in the middle of an
        // answer, so it is only appended, and the reader looks for the NULs.
        std::lock_guard g(lock_);
        output_.append(chunk);
        changed_.notify_all();
    });
    // "-n" as $1: unknown words are written without Apertium's '*' mark.
    runner_ = std::thread([this, bash, pipeline] {
        std::exception_ptr error;
        try {
            // After the script, "bash" becomes $0, "-n" becomes $1 and the empty string $2.
            pipeline_->run(bash, {"-c", pipeline, "bash", "-n", ""}, std::nullopt, {});
        } catch (...) {
            error = std::current_exception();
        }
        // The end flag and its error change under one lock, so a waiter that sees the end also
        // sees the reason. An exception must not leave the thread function, as that would
        // terminate the program.
        std::lock_guard g(lock_);
        ended_ = true;
        endError_ = error;
        changed_.notify_all();
    });
}

std::vector<TranslationResponse> ApertiumTranslationSession::translations(const std::vector<TranslationRequest>& requests) {
    throwIfCancelled();
    if (mode_.empty()) prepareTranslation();
    std::vector<TranslationResponse> responses(requests.size());
    std::vector<std::size_t> sent;  // indexes of the requests that go to the engine
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Filled in before the empty check, so a request with nothing to translate still gets its
        // identified response, with no text set from the engine.
        responses[i].clientIdentifier = requests[i].clientIdentifier;
        std::string text = engineText(requests[i].sourceText);
        if (text.empty()) continue;
        sent.push_back(i);
        texts.push_back(std::move(text));
    }
    if (texts.empty()) return responses;

    // Starting apertium-destxt costs more than deformatting a batch: it runs only for texts
    // whose white space needs its rules.
    std::vector<std::string> deformatted;
    for (const std::string& text : texts) {
        auto quick = quickDeformat(text);
        if (!quick) {
            // One text that needs the tool sends the whole batch there. The texts aren't empty at
            // this point, so an empty list afterwards can only mean this case.
            deformatted.clear();
            break;
        }
        deformatted.push_back(std::move(*quick));
    }
    if (deformatted.empty()) deformatted = split(runTool("apertium-destxt", {}, join(texts, kJoin)), kDeformattedJoin);
    // Answers are matched by position, so a count that differs would put translations on the wrong
    // cues.
    if (deformatted.size() != texts.size()) throw engineError({});
    std::string batch;
    for (const std::string& d : deformatted) {
        batch += d;
        batch += '\0';
    }
    input_->write(std::move(batch));

    std::vector<std::string> answers;
    {
        std::unique_lock guard(lock_);
        // One deadline covers the whole batch; an answer arriving doesn't extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBatchSeconds);
        for (;;) {
            std::size_t at;
            // Complete answers are taken before cancellation and the end are looked at, so a batch
            // whose last answer came just before the process ended still succeeds. From "Hola.[]",
            // a NUL and "Adi", one answer is taken and "Adi" stays for a later chunk.
            while (answers.size() < texts.size() && (at = output_.find('\0')) != std::string::npos) {
                answers.push_back(output_.substr(0, at));
                output_.erase(0, at + 1);
            }
            if (answers.size() == texts.size()) break;
            if (cancelled_.load()) throw TranslationCancelledError();
            if (ended_) {
                try {
                    if (endError_) std::rethrow_exception(endError_);
                } catch (const FFmpegProcessError& e) {
                    throw engineError(e.errorDescription());
                }
                throw engineError({});
            }
            // Any other wake-up, spurious ones included, goes round the loop and checks again. On
            // timeout the pipeline is stopped, because late answers carry no identifier and would
            // be taken for those of the next batch.
            if (changed_.wait_until(guard, deadline) == std::cv_status::timeout) {
                if (pipeline_) pipeline_->cancel();
                throw engineError(FFmpegProcessError::timedOut(kBatchSeconds).errorDescription());
            }
        }
    }
    // Maps positions back to requests: if the second of three was empty, sent is {0, 2} and the
    // second answer goes to the third response.
    for (std::size_t k = 0; k < sent.size(); ++k)
        responses[sent[k]].targetText = std::string(platform::text::trimWhiteSpace(reformat(answers[k])));
    return responses;
}

}  // namespace tavlen
