/*
 * Carries out the AI's calls that read, edit and export a project's subtitles. install hands the
 * tool bodies to the router; each finds its project through the call's context and answers through
 * done, while refusals are thrown as AIToolError. Reading works on a copy of the timeline state.
 * An edit is prepared on a batch copy and committed in one step, and its answer is built from the
 * committed state. Export settles names and write access before it creates a folder or a file.
 */
#include "Tavlen/ai/subtitles/AISubtitleTools.h"

#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/ai/export/AIExportTools.h"
#include "Tavlen/ai/subtitles/AISubtitleEdits.h"
#include "Tavlen/ai/subtitles/AISubtitleFiles.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/export/subtitles/SubtitleFileLanguage.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "core/media/ExportFileName.h"
#include "core/subtitles/SubtitleExportPlanner.h"
#include "core/subtitles/SubtitleSerializer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using mcpkit::MCPToolName;
using AIExportNumbers::rounded;

namespace {

JSONValue boxJSON(const QRectF& rect) {
    return JSONValue(JSONValue::Array{rounded(rect.x(), 2), rounded(rect.y(), 2), rounded(rect.width(), 2),
                                      rounded(rect.height(), 2)});
}

}  // namespace

AISubtitleTools::AISubtitleTools(OpenProjects& registry, AIJobs& jobs, AIWorkQueue& queue, AIWorkspace& workspace,
                                 AISession& session)
    : registry_(registry), jobs_(jobs), queue_(queue), workspace_(workspace), session_(session) {}

AISubtitleTools::~AISubtitleTools() {
    // Ends the kept stage subscriptions by hand, so that none of them can fire into this object
    // once it is gone.
    for (auto& [id, connection] : stageSubscriptions_) QObject::disconnect(connection);
}

void AISubtitleTools::install(AIToolRouter& router) {
    // Turns a member function into a body the router can call. The closure holds a bare this, so
    // this object has to live as long as the router may call it.
    auto bind = [this](void (AISubtitleTools::*body)(const Call&, const AICallContext&, Done)) {
        return [this, body](const Call& call, const AICallContext& context, Done done) {
            (this->*body)(call, context, std::move(done));
        };
    };
    router.setBody(MCPToolName::generateSubtitles, bind(&AISubtitleTools::generateSubtitles));
    router.setBody(MCPToolName::translateSubtitles, bind(&AISubtitleTools::translateSubtitles));
    router.setBody(MCPToolName::getSubtitles, bind(&AISubtitleTools::getSubtitles));
    router.setBody(MCPToolName::editSubtitles, bind(&AISubtitleTools::editSubtitles));
    router.setBody(MCPToolName::exportSubtitles, bind(&AISubtitleTools::exportSubtitles));
}

// --- get_subtitles ---------------------------------------------------------------------------

int AISubtitleTools::lineLimit(std::optional<std::int64_t> given) {
    // Clamped as a 64-bit number before the cast, so a huge value cannot wrap: none gives 300, 0
    // or -5 gives 1, and 5000 gives 2000.
    return static_cast<int>(std::clamp<std::int64_t>(given.value_or(300), 1, 2000));
}

// Goes over the cues twice: first to pick the lines to measure, then to write them out. Both
// passes must keep the same range test, order and limit, or listed lines would lack boxes they
// should have.
JSONValue AISubtitleTools::subtitlesJSON(const AIToolArguments& arguments, const TimelineState& state,
                                         const BurnInStyle& pageStyle) {
    const std::string track = arguments.choice("track", {"original", "translation", "both"}).value_or("both");
    const double from = arguments.number("start").value_or(0);
    // Without an end, infinity lets every cue after the start through.
    const double to = arguments.number("end").value_or(std::numeric_limits<double>::infinity());
    const int limit = lineLimit(arguments.integer("limit"));

    const AIShortIDs ids(state);
    const PixelSize canvas = state.canvasSize();
    // The project's own style wins over the page style, the same choice describe makes, so the
    // boxes fit the style reported beside them.
    const BurnInStyle& style = state.projectSubtitleStyle ? *state.projectSubtitleStyle : pageStyle;
    const auto blocks = state.subtitleScreenBlocks();
    const bool wantsOriginal = track != "translation", wantsTranslation = track != "original";
    // Touching ends do not count: for 10 to 20, a cue from 19 to 21 is in and one from 20 to 22 is
    // out.
    auto inRange = [&](const SubtitleCue& cue) { return cue.end > from && cue.start < to; };
    // Only the lines listed are measured: two measurements each, whatever the track holds.
    std::unordered_set<platform::Uuid> listed;
    for (bool translated : {false, true}) {
        if (!(translated ? wantsTranslation : wantsOriginal)) continue;
        // The count starts again for each track, so asking for both with a limit of 300 can list
        // 600 lines.
        int kept = 0;
        for (const SubtitleCue& cue : state.subtitleCues(translated))
            if (inRange(cue) && kept++ < limit) listed.insert(cue.id);
    }
    const auto boxes = subtitleLineBoxes(blocks, style, std::make_pair(from, to), canvas.width, canvas.height, &listed);
    bool anyBox = false;

    auto trackLines = [&](bool translation) {
        JSONValue::Array lines;
        int total = 0;
        for (const SubtitleCue& cue : state.subtitleCues(translation)) {
            if (!inRange(cue)) continue;
            // Lines past the limit are still counted: 350 in range with a limit of 300 give 300
            // lines, a total of 350 and truncated set.
            if (++total > limit) continue;
            JSONValue::Object line;
            line["id"] = ids.shortID(cue.id);
            line["start"] = rounded(cue.start, 3);
            line["end"] = rounded(cue.end, 3);
            line["text"] = cue.text;
            if (cue.words) line["timed_words"] = static_cast<double>(cue.words->size());
            // Hidden lines stay in the list and are marked, so the AI can still refer to them by
            // id.
            if (state.subtitleCompanion && state.subtitleCompanion->hiddenCueIDs.count(cue.id)) line["hidden"] = true;
            if (auto box = boxes.find(cue.id); box != boxes.end()) {
                line["box"] = boxJSON(box->second.rect);
                // The row count is written from two rows up; a box without it means a single row.
                if (box->second.lineCount >= 2) line["lines"] = box->second.lineCount;
                anyBox = true;
            }
            lines.push_back(JSONValue(std::move(line)));
        }
        JSONValue::Object object{{"lines", JSONValue(std::move(lines))}, {"total", total}};
        if (total > limit) object["truncated"] = true;
        return JSONValue(std::move(object));
    };

    JSONValue::Object answer;
    if (wantsOriginal) answer["original"] = trackLines(false);
    if (wantsTranslation) answer["translation"] = trackLines(true);
    answer["style"] = AISubtitleStyleChange::describe(state, pageStyle, canvas.width, canvas.height);
    answer["max_lines"] = state.subtitleMaxLines;
    if (anyBox)
        answer["box_note"] =
            "box = [x, y, width, height] where the line is drawn, as fractions of the canvas from its top left, with "
            "the current style; lines = how many rows it wraps to (the preview and the export wrap in the same places: "
            "at spaces, and between Chinese or Japanese words, never inside one). A box wider than the frame means one "
            "word is wider than the frame. Lines without a box are hidden or on a hidden track.";
    // Counted over all the project's cues, whatever track, range or limit was asked for, so it can
    // exceed the number of lines listed.
    int timed = 0;
    for (const SubtitleCue& cue : state.allSubtitleCues())
        if (cue.words) ++timed;
    answer["lines_with_word_times"] = timed;
    return JSONValue(std::move(answer));
}

void AISubtitleTools::getSubtitles(const Call& call, const AICallContext& context, Done done) {
    // The arguments are read before the project, so their refusals come first.
    (void)call.arguments.choice("track", {"original", "translation", "both"});
    (void)call.arguments.number("start");
    (void)call.arguments.number("end");
    (void)call.arguments.integer("limit");
    // A copy of the state, so the answer describes one moment of the project.
    const TimelineState state = projectOf(context).state();
    done(AIToolResult::ok(subtitlesJSON(call.arguments, state, pageStyle())));
}

// --- edit_subtitles --------------------------------------------------------------------------

void AISubtitleTools::editSubtitles(const Call& call, const AICallContext& context, Done done) {
    // The style is parsed before the project is looked up, so a bad value is refused without
    // touching it.
    std::optional<AISubtitleStyleChange> style = AISubtitleStyleChange::parse(call.arguments);
    // Only a font name needs the catalogue; without one the edit runs at once.
    if (!style || !style->font) return applySubtitleEdits(call.arguments, style, context, std::move(done));
    // The callback may run after this method has returned, so it keeps its own copies of the
    // arguments, the style, the context and done instead of references to the call.
    FontCatalogStore::shared().loadedFonts(
        &anchor_, [this, arguments = call.arguments, change = *style, context, done](std::vector<SubtitleFont> fonts) {
            // An exception thrown in the callback has no way back to whoever called editSubtitles,
            // so a refused font or edit is handed to done as the answer.
            try {
                applySubtitleEdits(arguments, AISubtitleStyleChange::checkFont(change, fonts), context, done);
            } catch (const AIToolError& error) {
                done(error);
            }
        });
}

// Runs in a fixed order: parse against the state before the edit, change the batch copy, commit,
// then reveal and report from the committed state. A refusal thrown before the commit leaves the
// project as it was.
void AISubtitleTools::applySubtitleEdits(const AIToolArguments& arguments,
                                         const std::optional<AISubtitleStyleChange>& style,
                                         const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    // The ids in the arguments were given out for the state before the edit, so they are resolved
    // against that state and not the changed copy.
    const AIShortIDs ids(batch.before);
    const AISubtitleEdits edits = AISubtitleEdits::parse(arguments, ids, batch.before);
    if (edits.isEmpty() && !style) throw AIToolError("Pass changes, add, delete, merge, replace, strip_punctuation or style.");

    AISubtitleEditReport report;
    // Holds an error raised inside the callback until withSubtitleDocument has returned, so that
    // no exception passes through it.
    std::optional<AIToolError> stopped;
    batch.next.withSubtitleDocument(!edits.additions.empty(), [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        try {
            edits.apply(original, companion, report, &ids);
        } catch (const AIToolError& error) {
            stopped = error;
        }
    });
    // A regular expression that ran out of bounds: nothing of the call lands.
    if (stopped) throw *stopped;
    // Measured on the edited copy, because the side margins behind max_width depend on the shape
    // of the canvas.
    const PixelSize canvas = batch.next.canvasSize();
    if (style) style->apply(batch.next, pageStyle(), canvas.width, canvas.height);
    // The project changes here for the first time; everything before worked on the copy.
    AIBatchEdit::commit(batch, project, false, true);

    const TimelineState& committed = project.state();
    // Changed, added, merged and rewritten lines are the ones to show. Deleted ones are left out,
    // as there is nothing left to point at. An id may occur twice, which does no harm below.
    std::vector<platform::Uuid> touched;
    for (const auto& change : edits.changes) touched.push_back(change.id);
    for (const auto* list : {&report.added, &report.merged, &report.rewritten}) touched.insert(touched.end(), list->begin(), list->end());
    AIEditReveal reveal;
    // The committed lines by id (the original's first, as subtitleCue finds them): a rewrite of
    // every line is revealed for the cost of the lines.
    std::unordered_map<platform::Uuid, const SubtitleCue*> committedCues;
    // emplace does not replace an existing entry, so filling in the original's cues first makes
    // them win for a shared id. The pointers lead into the project's state and hold only while it
    // stays unchanged.
    if (committed.subtitle)
        for (const SubtitleCue& cue : committed.subtitle->cues) committedCues.emplace(cue.id, &cue);
    if (committed.subtitleCompanion && committed.subtitleCompanion->translation)
        for (const SubtitleCue& cue : committed.subtitleCompanion->translation->cues) committedCues.emplace(cue.id, &cue);
    for (const auto& id : touched)
        if (const auto found = committedCues.find(id); found != committedCues.end()) {
            const SubtitleCue* cue = found->second;
            reveal.subtitleCueIDs.insert(id);
            // Ends up as the earliest start among the touched lines: starts of 12 and 4.5 give
            // 4.5.
            reveal.time = reveal.time ? std::min(*reveal.time, cue->start) : cue->start;
        }
    if (context.projectID) session_.revealEdit(reveal, project, *context.projectID, false);

    // A second id table, built from the committed state, because the one made before the edit does
    // not know the lines added since.
    const AIShortIDs after(committed);
    auto shortList = [&](const std::vector<platform::Uuid>& list) {
        JSONValue::Array out;
        for (const auto& id : list) out.push_back(after.shortID(id));
        return JSONValue(std::move(out));
    };
    JSONValue::Object answer;
    // Counts the changes asked for in the call, whereas the other figures come from the report of
    // what was done.
    answer["changed"] = static_cast<double>(edits.changes.size());
    answer["added"] = shortList(report.added);
    answer["deleted"] = report.deleted;
    if (!report.merged.empty()) answer["merged"] = shortList(report.merged);
    // Given whenever a replacement or punctuation stripping was asked for, even at 0, so a pattern
    // that matched nothing can be told from one that was not passed.
    if (!edits.replacements.empty() || edits.stripsPunctuation) answer["rewritten"] = static_cast<double>(report.rewritten.size());
    if (!report.emptied.empty()) {
        answer["emptied"] = shortList(report.emptied);
        answer["emptied_note"] = "These lines have no text left; delete them or give them text.";
    }
    if (style) {
        const PixelSize size = committed.canvasSize();
        answer["style"] = AISubtitleStyleChange::describe(committed, pageStyle(), size.width, size.height);
    }
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

// --- export_subtitles ------------------------------------------------------------------------

void AISubtitleTools::exportSubtitles(const Call& call, const AICallContext& context, Done done) {
    const AIToolArguments& arguments = call.arguments;
    VideoEditProject& project = projectOf(context);
    // A copy, so the documents, languages and names below all come from the same state.
    const TimelineState state = project.state();
    const std::string formatWord = arguments.choice("format", {"srt", "vtt"}).value_or("srt");
    const SubtitleFormat format = formatWord == "vtt" ? SubtitleFormat::vtt : SubtitleFormat::srt;

    // The track as it goes into a file: only its visible cues, numbered afresh so that hidden
    // lines leave no gaps. A missing track, or one whose lines are all hidden, gives nullopt and
    // so does not count as available.
    auto exportDocument = [&](bool translation) -> std::optional<SubtitleDocumentModel> {
        std::optional<SubtitleDocumentModel> document =
            translation ? (state.subtitleCompanion ? state.subtitleCompanion->translation : std::nullopt)
                        : (state.subtitle ? std::optional<SubtitleDocumentModel>(*state.subtitle) : std::nullopt);
        if (!document) return std::nullopt;
        document->cues = state.visibleSubtitleCues(translation);
        document->reindex();
        if (document->cues.empty()) return std::nullopt;
        return document;
    };
    // Index 0 is the original and 1 the translation; the writing loop below relies on this order.
    const std::optional<SubtitleDocumentModel> documents[2] = {exportDocument(false), exportDocument(true)};

    const std::string track = arguments.choice("track", {"original", "translation", "both"}).value_or("both");
    std::set<SubtitleTrack> available;
    if (documents[0]) available.insert(SubtitleTrack::original);
    if (documents[1]) available.insert(SubtitleTrack::translation);
    // Chosen from the tracks that have something to write, which is what lets the loop below
    // dereference its document without a check.
    const std::vector<SubtitleTrack> tracks = AISubtitleFiles::tracks(track, available);

    const std::string fallback = AIExportTools::defaultStem(project);
    // The project's default name serves both when no name is given and as the fallback for the
    // given one.
    const std::string stem = ExportFileName::stem(arguments.string("name").value_or(fallback), formatWord, fallback);
    fs::path folder;
    if (auto given = arguments.string("folder"))
        folder = workspace_.writeURL("folder", *given, context, "Not saved");
    else
        folder = workspace_.outputFolder(AIWorkspace::OutputKind::exports, &project, context);
    // What the text reads as, else the language the companion recorded, as the export sheet names files.
    const SubtitleFileLanguage languages{SubtitleFileLanguage::Inputs(state)};
    const std::optional<std::string> source = languages.source;
    const std::optional<std::string> target = languages.target;
    const std::vector<AISubtitleFiles::Target> targets = AISubtitleFiles::targets(
        folder, stem, tracks, source, target, format == SubtitleFormat::vtt, [](const fs::path& p) {
            // symlink_status looks at the link itself, so a link whose target is gone still counts
            // as a taken name. The error code keeps an unreadable path from throwing; such a path
            // counts as free.
            std::error_code e;
            return fs::exists(fs::symlink_status(p, e));
        });
    // Each file's own name, with its language and number, before anything is made.
    for (const AISubtitleFiles::Target& t : targets) AIWorkspace::refuseUnwritable(t.url, "Not saved");

    // The AI writes only where the user lets it: its folders, the project's, or one agreed to.
    if (auto question = workspace_.requireWriteAccess(folder / (stem + "." + formatWord), arguments, &project, context))
        return done(*question);
    // The system's own error, which the router words; nothing is written.
    fs::create_directories(folder);

    JSONValue::Array files;
    for (const AISubtitleFiles::Target& t : targets) {
        const SubtitleDocumentModel& document = *documents[t.track == SubtitleTrack::translation ? 1 : 0];
        try {
            SubtitleExportPlanner::writeValidated(document, format, t.url, false);
        } catch (const std::exception& failure) {
            // Wrapped to name the file, since one call can write two and the bare message may not
            // say which one failed.
            throw AIToolError("Not saved: " + t.url.string() + ": " + failure.what());
        }
        // The line count comes from the serializer for the chosen format, not from the number of
        // cues, so it tells what the file holds.
        files.push_back(JSONValue::object({{"track", toString(t.track)},
                                           {"path", t.url.string()},
                                           {"lines", static_cast<double>(SubtitleSerializer::emittedCueCount(document, format))}}));
    }
    done(AIToolResult::ok(JSONValue::object(
        {{"files", JSONValue(std::move(files))},
         {"note", "Times are timeline seconds, so the files fit a video exported from this timeline. Hidden lines are "
                  "left out."}})));
}

}  // namespace tavlen
