/*
 * Offers the target languages in the order a user would look for them, and translates the cues of
 * a project in the background. A translation takes a snapshot of the cue texts, hands plain text
 * to the job coordinator and comes back in a callback, which writes results only where the project
 * and the cue are still as they were. The document generation ties a job to its document, and
 * results go to the caller as an outcome. Failures are also kept as the last error.
 */
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "core/coding/TextLimit.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/tracks/SubtitleLanguageDetection.h"
#include "platform/text/Locales.h"

#include <QLocale>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace tavlen {

namespace {

// Script and region are dropped, so regional variants of a language share one code; empty when the
// identifier can't be resolved.
std::string languageCode(const std::string& identifier) {
    const auto parts = platform::text::maximizedLocale(identifier);
    return parts ? parts->language : std::string();
}

}  // namespace

std::string SubtitleTranslationService::TargetLanguage::id() const {
    return platform::text::maximalLanguageTag(language).value_or(language);
}

SubtitleTranslationService::SubtitleTranslationService(TranslationJobCoordinator& coordinator,
                                                       std::function<LanguageAvailability()> availability,
                                                       QObject* parent)
    : QObject(parent), coordinator_(coordinator), availability_(std::move(availability)) {
    // The default reads the installed pairs anew at each call, so a pair installed while the
    // program runs is found without a restart.
    if (!availability_) availability_ = [] { return LanguageAvailability(); };
}

SubtitleTranslationService& SubtitleTranslationService::shared() {
    // Created on first use and not deleted, so it isn't torn down among other statics at exit.
    static auto* service = new SubtitleTranslationService(TranslationJobCoordinator::shared());
    return *service;
}

void SubtitleTranslationService::setLastError(std::optional<std::string> error) {
    // The signal is sent only for a real change, so setting the same message twice notifies once.
    if (error == lastError_) return;
    lastError_ = std::move(error);
    emit lastErrorChanged();
}

// Records the message and returns it in the outcome, so the stored error and the caller's outcome
// agree.
SubtitleTranslationService::Outcome SubtitleTranslationService::failed(std::string message) {
    setLastError(message);
    return Outcome{Outcome::Kind::failed, 0, std::move(message)};
}

std::string SubtitleTranslationService::displayName(const std::string& language) {
    const std::string minimal = platform::text::minimalLanguageTag(language).value_or(language);
    std::string name = platform::text::languageDisplayName(minimal);
    return name.empty() ? minimal : name;
}

SubtitleTranslationService::Ranks SubtitleTranslationService::preferredLanguageRanks(const std::vector<std::string>& preferred) {
    Ranks ranks;
    for (std::size_t i = 0; i < preferred.size(); ++i) {
        const std::string code = languageCode(preferred[i]);
        // emplace keeps the first entry of a language: "en-US", "en-GB", "fr-FR" gives en 0 and fr
        // 2. The gap does no harm, as ranks are only compared.
        if (!code.empty()) ranks.emplace(code, static_cast<int>(i));
    }
    return ranks;
}

SubtitleTranslationService::Ranks SubtitleTranslationService::preferredLanguageRanks() {
    std::vector<std::string> preferred;
    for (const QString& language : QLocale::system().uiLanguages()) preferred.push_back(language.toStdString());
    return preferredLanguageRanks(preferred);
}

int SubtitleTranslationService::rank(const std::string& language, const Ranks& ranks) {
    const std::string code = languageCode(language);
    if (code.empty()) return unrankedLanguage;
    const auto it = ranks.find(code);
    return it == ranks.end() ? unrankedLanguage : it->second;
}

// Installed languages come first, then the lower rank, then the name. The name decides only
// between equal ranks, for instance two languages that are both unranked.
bool SubtitleTranslationService::precedes(const TargetLanguage& a, const TargetLanguage& b, const Ranks& ranks) {
    const bool aInstalled = a.status == LanguageAvailability::Status::installed;
    const bool bInstalled = b.status == LanguageAvailability::Status::installed;
    if (aInstalled != bInstalled) return aInstalled;
    const int rankA = rank(a.language, ranks), rankB = rank(b.language, ranks);
    if (rankA != rankB) return rankA < rankB;
    // Composing first makes an accented letter compare equal however it was encoded. UCS-4 then
    // compares by code point, where UTF-16 units would put surrogate pairs before some lower
    // characters.
    const QString nameA = QString::fromStdString(displayName(a.language)).normalized(QString::NormalizationForm_C);
    const QString nameB = QString::fromStdString(displayName(b.language)).normalized(QString::NormalizationForm_C);
    return nameA.toUcs4() < nameB.toUcs4();
}

std::vector<SubtitleTranslationService::TargetLanguage>
SubtitleTranslationService::targetLanguages(const std::optional<std::string>& source) const {
    const LanguageAvailability availability = availability_();
    std::vector<TargetLanguage> out;
    for (const std::string& language : availability.supportedLanguages()) {
        // Without a source no pair can be checked, so every target is listed as merely supported,
        // with the last field false.
        if (!source) {
            out.push_back({language, LanguageAvailability::Status::supported, false});
            continue;
        }
        const auto status = availability.status(*source, language);
        if (status == LanguageAvailability::Status::unsupported) continue;
        out.push_back({language, status, true});
    }
    // Read once before sorting, so that all comparisons use the same ranks.
    const Ranks ranks = preferredLanguageRanks();
    std::stable_sort(out.begin(), out.end(), [&](const TargetLanguage& a, const TargetLanguage& b) { return precedes(a, b, ranks); });
    return out;
}

void SubtitleTranslationService::translate(VideoEditProject& project, SubtitleRetranslation::Scope scope,
                                           std::optional<std::string> source, std::string target,
                                           std::function<void(Outcome)> done) {
    // An error from an earlier translation is cleared even if this one finds nothing to do. The
    // early exits call done before translate() returns, so callers must be ready for that.
    setLastError(std::nullopt);
    const TimelineState& state = project.state();
    if (!state.subtitle || state.subtitle->cues.empty()) return done(Outcome{});
    if (source) {
        const auto sourceKey = SubtitleLanguageDetection::languageKey(*source);
        const auto targetKey = SubtitleLanguageDetection::languageKey(target);
        // If either identifier has no key, the languages count as different and the pair check
        // decides.
        if (sourceKey && targetKey && *sourceKey == *targetKey)
            return done(failed(localizedFormat("The subtitles are already in %@ — nothing to translate.", displayName(target))));
        if (availability_().status(*source, target) == LanguageAvailability::Status::unsupported)
            return done(failed(localizedNumbered("Translation from %1$@ to %2$@ isn't supported on this computer.",
                                                  {displayName(*source), displayName(target)})));
    }
    // Compared again when the results arrive, to tell whether the project still holds the document
    // they were made from.
    const std::uint64_t owner = project.documentGeneration();
    const SubtitleDocumentModel document = *state.subtitle;
    const SubtitleCompanion* companion = state.subtitleCompanion ? &*state.subtitleCompanion : nullptr;
    const std::vector<SubtitleCue> sources = SubtitleRetranslation::sources(scope, &document, companion);
    if (sources.empty()) return done(Outcome{});

    // Keeps the raw cue text, while the request carries the plain text. The later comparison is on
    // the raw text, so a change of markup alone also counts as an edit.
    auto snapshot = std::make_shared<SubtitleRetranslation::Texts>();
    std::vector<TranslationJobCoordinator::CueRequest> requests;
    for (const SubtitleCue& cue : sources) {
        (*snapshot)[cue.id] = cue.text;
        requests.push_back({cue.id, SubtitleSerializer::plainText(cue.text)});
    }
    // The callback can run after either object is gone; a QPointer turns null then, where a
    // reference would dangle.
    QPointer<VideoEditProject> guardProject(&project);
    QPointer<SubtitleTranslationService> self(this);
    // A new document in the project cancels the job that belongs to the old one.
    auto replaced = std::make_shared<QMetaObject::Connection>();
    *replaced = connect(&project, &VideoEditProject::documentGenerationReplaced, this, [this, owner](std::uint64_t previous) {
        // Both checks are needed: the coordinator may by now be working for another document,
        // whose job must go on.
        if (previous == owner && coordinator_.ownerGeneration() == previous) coordinator_.cancel();
    });
    coordinator_.translate(
        std::move(requests), source, target, owner,
        [self, guardProject, snapshot, scope, source, target, owner, done, replaced](
            TranslationJobCoordinator::Translations results, std::exception_ptr error) {
            // Comes before every return, so connections don't pile up on the project with each
            // translation. The handle is shared because this callback has to hold it to
            // disconnect.
            QObject::disconnect(*replaced);
            // With the service gone the result is dropped and done isn't called.
            if (!self) return;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const TranslationCancelledError&) {
                    // Cancelling leaves the last error unset, unlike the failures below.
                    return done(Outcome{Outcome::Kind::cancelled, 0, {}});
                } catch (...) {
                }
                return done(self->failed(TranslationJobCoordinator::message(error)));
            }
            if (!guardProject || guardProject->documentGeneration() != owner)
                return done(Outcome{Outcome::Kind::superseded, 0, {}});
            // Only results whose cue still holds the text that was translated are written.
            std::unordered_map<platform::Uuid, std::string> current;
            if (const auto& now = guardProject->state().subtitle)
                for (const SubtitleCue& cue : now->cues) current.emplace(cue.id, cue.text);
            SubtitleRetranslation::Texts kept;
            for (auto& [id, text] : results) {
                // A cue deleted meanwhile is missing from the current texts, and one edited
                // meanwhile differs from the snapshot. Both are left alone while the rest of the
                // batch is applied.
                const auto it = current.find(id);
                const auto was = snapshot->find(id);
                if (it != current.end() && was != snapshot->end() && it->second == was->second) kept.emplace(id, std::move(text));
            }
            // Results that came back but no longer fit any cue count as superseded; no results at
            // all means there was nothing to translate.
            if (kept.empty())
                return done(Outcome{results.empty() ? Outcome::Kind::nothingToTranslate : Outcome::Kind::superseded, 0, {}});
            // Lines shortened below are included in the count.
            const int count = static_cast<int>(kept.size());
            // A translation may come back longer than its line: held to what a project keeps, so
            // the line opens again as it lands, and said.
            std::size_t held = 0;
            // Works on the kept texts in place before they are applied; each line that had to be
            // held adds one.
            for (auto& [id, text] : kept) held += TextLimit::hold(text).has_value();
            std::string heldNote;
            if (held > 0) {
                heldNote = localizedNumbered("Translated lines past the %1$@ characters a text may hold keep their first "
                                             "%1$@ (%2$@ of them).",
                                             {TextLimit::shownCount(TextLimit::mostCharacters), TextLimit::shownCount(held)});
                guardProject->setNotice(heldNote);
            }
            // One step: mutate() makes one, or joins the transaction already open.
            guardProject->mutate(
                [&](TimelineState& s) {
                    // Texts and recorded languages change in the same mutation, so they are undone
                    // together.
                    s.withSubtitleDocument(false, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
                        SubtitleRetranslation::apply(kept, *snapshot, scope, original, companion,
                                                     [] { return platform::Uuid::random(); });
                        // Both recorded as the caller named them.
                        if (source) companion.sourceLanguage = *source;
                        // Recorded even when no source was given; the source language then keeps
                        // its earlier value.
                        companion.targetLanguage = target;
                    });
                },
                false);
            // Shortened lines still count as translated, with the note carried along in the
            // outcome.
            done(Outcome{Outcome::Kind::translated, count, std::move(heldNote)});
        });
}

}  // namespace tavlen
