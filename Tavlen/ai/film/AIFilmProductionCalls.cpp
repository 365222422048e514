/*
 * Answers timeline reads and saves that involve a film plan while keeping the evidence work off
 * the main thread. Each call captures the project on the main thread, works on that copy in the
 * analysis queue, and returns to the main thread, where a result is used only if the project still
 * matches the capture. Failures travel back as exception pointers and become tool errors. A save
 * puts the plan into the project first and then runs the ordinary save.
 */
#include "Tavlen/ai/film/AIFilmProductionCalls.h"

#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/film/AIFilmEvidenceFiles.h"
#include "Tavlen/ai/film/AIFilmProductionCapture.h"
#include "Tavlen/ai/film/AIFilmProductionTools.h"
#include "Tavlen/ai/film/AIFilmReportMemo.h"
#include "Tavlen/ai/film/AIFilmStoredPlan.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/frames/FileIdentityLog.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/film/StoredFilmProduction.h"

#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>
#include <set>
#include <variant>

namespace fs = std::filesystem;

namespace tavlen::AIFilmProductionCalls {

using mcpkit::JSONValue;
using Capture = AIFilmProductionCapture::Capture;

namespace {

template <class T>
using ProductionCallsOutcome = std::variant<T, std::exception_ptr>;

// The failure of an off-main step as the tool's answer: a production refusal with its field.
AIToolError productionCallsRefusal(const std::exception_ptr& failure) {
    // Rethrown so that the type can be told apart; the pointer must not be null. The specific
    // types stand before std::exception, whose handler would otherwise take those derived from it
    // and lose their own wording.
    try {
        std::rethrow_exception(failure);
    } catch (const AIToolError& error) {
        return error;
    } catch (const PellamFilmError& error) {
        return AIToolError(error.description());
    } catch (const AIToolFailure& error) {
        return AIToolError(error.message());
    } catch (const std::exception& error) {
        return AIToolError(error.what());
    } catch (...) {
        return AIToolError("Orvik could not do that: an unknown error occurred.");
    }
}

// Runs `work` as one operation on the analysis queue and hands its value or its failure to
// `done` on the main thread; the main thread never waits.
template <class T, class Work, class Done>
void productionCallsOffMain(Work work, Done done) {
    // The work runs after the caller has returned, so it must own what it reads; the callers here
    // hand it copies and shared pointers.
    runThen(
        MediaRead::analysis(),
        [work = std::move(work)]() mutable -> ProductionCallsOutcome<T> {
            // Everything thrown is caught here, because the failure has to reach `done` as a value
            // on the other thread.
            try {
                return work();
            } catch (...) {
                return std::current_exception();
            }
        },
        std::move(done));
}

// Whether the plan `authored` differs from the stored `original` by the plan's own equality; a
// stored plan that does not read strictly equals no plan that does.
bool productionCallsChanged(const std::optional<FilmProductionState>& authored,
                            const std::optional<StoredFilmProduction>& original) {
    // A plan on one side only is a change: a first plan, or the removal of the stored one. None on
    // both sides is no change.
    if (authored.has_value() != original.has_value()) return true;
    if (!authored) return false;
    try {
        return !(AIFilmProductionGraph::storedPlan(*original) == *authored);
    } catch (const PellamFilmError&) {
        return true;
    }
}

// The plan as the one edit of the project's AI round: one undo step, or part of the step a
// surrounding group is making.
void productionCallsInstall(VideoEditProject& project, AIRound* round, std::optional<StoredFilmProduction> plan) {
    // The round may be null, either because there was none or because it went away during the
    // off-main work; the edit is made all the same.
    if (round) round->beginWorking(project);
    auto edit = [&] { project.mutate([&](TimelineState& state) { state.production = plan; }); };
    if (project.history().isInTransaction()) edit();
    else project.transaction("Edit Timeline", edit);
}

}  // namespace

void answerTimeline(VideoEditProject& project, const AIFilmProductionCapture::ReadAccess& access,
                    AIToolResult summary, AIToolRouter::Done done) {
    auto capture = std::make_shared<const Capture>(AIFilmProductionCapture::capture(project));
    // Without a stored plan there is nothing to report, so the summary goes out at once and
    // unchanged.
    if (!capture->original.production) return done(std::move(summary));
    AIFilmReportMemo& memo = AIFilmReportMemo::shared();
    auto files = std::make_shared<const std::set<fs::path>>(AIFilmProductionCapture::readableFiles(
        memo.storedFiles(*capture->original.production), project, access));
    // A report kept for these very inputs is answered when its files still read the same; that
    // check reads the files, so it is part of the off-main work.
    std::shared_ptr<const AIFilmReportMemo::Kept> known = memo.find(capture->evaluation, *files);
    using Built = std::shared_ptr<const AIFilmReportMemo::Kept>;
    // Becomes null if the project is destroyed while the work is running.
    QPointer<VideoEditProject> guard(&project);
    productionCallsOffMain<Built>(
        [capture, files, known]() -> Built {
            if (known && known->stillHolds()) return known;
            // Has to exist before the report is built, so that it covers the report's file reads.
            // They are kept with the report, for deciding later whether it still holds.
            FileIdentityLog log;
            JSONValue report = AIFilmProductionTools::productionReport(capture->evaluation, *files);
            std::shared_ptr<const std::string> text;
            // The encoded text is only an addition: if encoding fails it stays null and the report
            // is still answered.
            try {
                text = std::make_shared<const std::string>(report.encodedData());
            } catch (const mcpkit::JSONError&) {
            }
            return std::make_shared<const AIFilmReportMemo::Kept>(
                AIFilmReportMemo::Kept{capture->evaluation, *files, log.reads(), std::move(report), std::move(text)});
        },
        [guard, capture, known, summary = std::move(summary), done = std::move(done)](
            ProductionCallsOutcome<Built> outcome) mutable {
            // Tested before the failure, so a timeline that changed meanwhile is answered as
            // changed, even if the work on the old copy also failed.
            if (!guard || !AIFilmProductionCapture::isCurrent(*guard, *capture))
                return done(AIToolError(timelineChangedText));
            if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) return done(productionCallsRefusal(*failure));
            const Built& built = std::get<Built>(outcome);
            // Compares pointers: the same pointer means the kept report was reused, and only a
            // newly built one needs keeping.
            if (built != known) AIFilmReportMemo::shared().keep(built);
            if (const JSONValue::Object* object = summary.payload.objectValue()) {
                // The payload's object is read-only here, so its members are copied, extended and
                // put back. A payload that is no object is answered without the report.
                JSONValue::Object members = *object;
                members["production"] = built->report;
                summary.payload = JSONValue(std::move(members));
                summary.knownText = AIToolResult::KnownText{built->report, built->reportText};
            }
            done(std::move(summary));
        });
}

// Present even as null: a null plan removes the stored one.
bool authorsProduction(const AIToolArguments& arguments) { return arguments.raw["production"] != nullptr; }

// A revision sent without a plan would have no effect, so it is refused instead of being silently
// ignored.
void refuseRevisionWithoutProduction(const AIToolArguments& arguments) {
    if (!authorsProduction(arguments) && arguments.raw["expected_revision"])
        throw AIToolError(PellamFilmError("expected_revision", revisionWithoutProductionText).description());
}

// The arguments must contain "production", null included, so authorsProduction has to be true
// before this is called. Errors in the arguments are thrown right away; failures of the queued
// work and of the save after it are passed to `done`.
void saveWithProduction(const AIToolArguments& arguments, VideoEditProject& project,
                        const AIFilmProductionCapture::ReadAccess& access, AIRound* round, OrdinarySave save,
                        AIToolRouter::Done done) {
    // Only its type is checked here; the ordinary save reads it again.
    (void)arguments.string("path");
    const std::optional<std::int64_t> expected = arguments.integer("expected_revision");
    // A missing and a negative revision get the same refusal; 0 is accepted.
    if (!expected || *expected < 0) throw AIToolError(missingRevisionText);
    const JSONValue production = *arguments.raw["production"];

    auto capture = std::make_shared<const Capture>(AIFilmProductionCapture::capture(project));
    // The files are gathered from the plan being sent, not from the stored one as in
    // answerTimeline, since the new plan may name other images.
    const std::set<fs::path> files =
        AIFilmProductionCapture::readableFiles(AIFilmProductionCapture::sourceFiles(production), project, access);
    // The catalogue known without fetching; none when it is stale or was never loaded.
    auto catalog = std::make_shared<const std::optional<PellamCatalog>>(
        PellamCatalogCache::shared().freshCatalog(std::chrono::system_clock::now()));

    QPointer<VideoEditProject> guard(&project);
    QPointer<AIRound> roundGuard(round);
    using Authored = std::optional<FilmProductionState>;
    productionCallsOffMain<Authored>(
        [production, expected = *expected, capture, files, catalog] {
            // With no fresh catalogue the pointer passed on is null.
            return AIFilmProductionTools::authoredProduction(production, expected, *capture, files,
                                                             *catalog ? &**catalog : nullptr);
        },
        [guard, roundGuard, capture, save = std::move(save), done = std::move(done)](
            ProductionCallsOutcome<Authored> outcome) mutable {
            // Unlike in answerTimeline, a refusal of the plan comes first here, even if the
            // project has changed as well.
            if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) return done(productionCallsRefusal(*failure));
            if (!guard || !AIFilmProductionCapture::isCurrent(*guard, *capture))
                return done(AIToolError(projectChangedText));
            const Authored& authored = std::get<Authored>(outcome);
            const std::optional<StoredFilmProduction>& original = capture->original.production;
            // An unchanged plan skips the edit and so adds no undo step, but the ordinary save
            // still runs.
            const bool changed = productionCallsChanged(authored, original);
            if (changed) {
                std::optional<StoredFilmProduction> stored;
                try {
                    // Converted before the project is touched, so a failure here leaves the
                    // project as it was. An empty `authored` leaves `stored` empty, which removes
                    // the plan.
                    if (authored) stored = StoredFilmProduction::of(*authored);
                } catch (...) {
                    return done(productionCallsRefusal(std::current_exception()));
                }
                productionCallsInstall(*guard, roundGuard.data(), std::move(stored));
            }
            // Read after the edit, so it is the revision now in the project, or null when the plan
            // was removed.
            const JSONValue revision =
                guard->state().production ? JSONValue(static_cast<double>(guard->state().production->revision)) : JSONValue();
            AIToolResult result;
            try {
                result = save();
            } catch (const std::exception& error) {
                // The plan edit is not taken back when the save fails. The answer reports both
                // facts: "production_authored" may be true while "requested_save_succeeded" is
                // false, which tells the agent that the plan is in the project but the requested
                // save did not go through.
                AIToolResult failed;
                failed.payload = JSONValue::object({{"status", "production_authored_save_failed"},
                                                    {"production_authored", changed},
                                                    {"requested_save_succeeded", false},
                                                    {"message", std::string(error.what())}});
                failed.isError = true;
                failed.changedProject = changed;
                return done(std::move(failed));
            }
            if (const JSONValue::Object* object = result.payload.objectValue()) {
                JSONValue::Object members = *object;
                members["production_revision"] = revision;
                members["production_authored"] = changed;
                result.payload = JSONValue(std::move(members));
            }
            // Set from the plan alone, so a save with an unchanged plan does not count as changing
            // the project.
            result.changedProject = changed;
            done(std::move(result));
        });
}

}  // namespace tavlen::AIFilmProductionCalls
