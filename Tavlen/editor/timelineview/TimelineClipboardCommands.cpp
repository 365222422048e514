#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"

#include "core/media/FileURL.h"
#include "model/project/Localized.h"
#include "model/project/SavedTimingRepair.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "core/coding/TimeLimit.h"
#include "core/media/FileURL.h"
#include "core/subtitles/Timecode.h"
#include "platform/system/RegularFile.h"
#include "platform/text/LinuxWords.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tavlen::TimelineClipboardCommands {

namespace {
std::set<platform::Uuid>* setFor(EditSelection& s, TimelineItemRef::Kind kind) {
    switch (kind) {
        case TimelineItemRef::Kind::clip: return &s.clipIDs;
        case TimelineItemRef::Kind::shape: return &s.shapeIDs;
        case TimelineItemRef::Kind::text: return &s.textIDs;
        case TimelineItemRef::Kind::cue: return &s.subtitleCueIDs;
        case TimelineItemRef::Kind::filter: return &s.filterIDs;
    }
    return nullptr;
}
// How long a pasted clip's file plays, as the project's reader probes it when the project opens
// again; nothing for a file that is gone or no regular file (a pipe would hold the paste).
std::optional<double> probedLength(const std::string& url) {
    const std::optional<std::filesystem::path> file = FileURL::toPath(url);
    if (!file || platform::RegularFile::problem(*file)) return std::nullopt;
    try {
        return MediaProbeCache::loadAudioDuration(*file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Another program may fill the payload with clip values no edit makes, which the project file's
// reader would put right when the project opens again: a speed, a window longer than its file or a
// start. They are held here, where they come in, against the file as that reader
// probes it (each file once). Whether any was.
bool holdToWhatEditsMake(TimelineClipboardPayload& payload) {
    std::map<std::string, std::optional<double>> probed;
    const SavedTimingRepair::ProbedLength probe = [&](const std::string& url) {
        auto [at, fresh] = probed.try_emplace(url);
        if (fresh) at->second = probedLength(url);
        return at->second;
    };
    bool held = false;
    for (auto& entry : payload.clips) held |= SavedTimingRepair::holdClip(entry.clip, probe);
    return held;
}

// Whether a clip, shape, text or look of the payload, moved by `offset`, would start past the 100 hours a
// project's times reach (the landing holds it there).
bool anyItemPastTheBound(const TimelineClipboardPayload& payload, double offset) {
    const auto past = [&](double start) { return start + offset > TimeLimit::maximumSeconds; };
    return std::any_of(payload.clips.begin(), payload.clips.end(), [&](const auto& c) { return past(c.clip.timelineStart); }) ||
           std::any_of(payload.shapes.begin(), payload.shapes.end(), [&](const auto& s) { return past(s.timelineStart); }) ||
           std::any_of(payload.texts.begin(), payload.texts.end(), [&](const auto& t) { return past(t.timelineStart); }) ||
           std::any_of(payload.filters.begin(), payload.filters.end(), [&](const auto& f) { return past(f.timelineStart); });
}

// Whether a cue of the payload, moved by `offset`, would run past the most a project's times reach (100 hours).
bool anyCuePastTheBound(const TimelineClipboardPayload& payload, double offset) {
    return std::any_of(payload.cues.begin(), payload.cues.end(), [&](const TimelineClipboardPayload::Cue& c) {
        return c.cue.start + offset > TimeLimit::maximumSeconds || c.cue.end + offset > TimeLimit::maximumSeconds;
    });
}
}  // namespace

std::vector<MenuEntry> contextMenuEntries() {
    return {{TimelineClipboardCommand::cut, localized("Cut"), platform::text::keyGlyphs("\u2318X")},
            {TimelineClipboardCommand::copy, localized("Copy"), platform::text::keyGlyphs("\u2318C")},
            {TimelineClipboardCommand::paste, localized("Paste"), platform::text::keyGlyphs("\u2318V")}};
}

bool isSelected(const VideoEditProject& project, const TimelineItemRef& item) {
    EditSelection s = project.selection();
    const auto* set = setFor(s, item.kind);
    return set && set->count(item.id);
}

void selectOnly(VideoEditProject& project, const TimelineItemRef& item) {
    // Each of these replaces every other kind, the marker, the seam and the ruler.
    switch (item.kind) {
        case TimelineItemRef::Kind::clip: project.selectClips({item.id}); return;
        case TimelineItemRef::Kind::shape: project.selectShapes({item.id}); return;
        case TimelineItemRef::Kind::text: project.selectTextOverlays({item.id}); return;
        case TimelineItemRef::Kind::cue: project.selectSubtitleCues({item.id}); return;
        case TimelineItemRef::Kind::filter: project.selectFilter(item.id, false); return;
    }
}

bool copyTimelineSelection(VideoEditProject& project, TimelineClipboard& clipboard) {
    const EditSelection& sel = project.selection();
    const TimelineState& state = project.state();
    std::set<platform::Uuid> clips = sel.clipIDs;
    if (project.linkageEnabled())
        for (const auto& id : sel.clipIDs)
            for (const auto& linked : state.linkedClipIDs(id)) clips.insert(linked);
    const auto payload =
        TimelineClipboardPayload::make(state, clips, sel.shapeIDs, sel.textIDs, sel.subtitleCueIDs, sel.filterIDs);
    return payload && clipboard.write(*payload);
}

bool cutTimelineSelection(VideoEditProject& project, TimelineClipboard& clipboard,
                          const std::function<void()>& deleteSelection) {
    if (!copyTimelineSelection(project, clipboard)) return false;
    if (deleteSelection) deleteSelection();
    return true;
}

PasteContext pasteContext(const VideoEditProject& project, bool atContextClick) {
    PasteContext context;
    context.playhead = project.playheadTime();
    context.pixelsPerSecond = project.pixelsPerSecond();
    context.snapTimes = project.snapTimes({});
    if (const std::optional<TimelinePointerHit> hit = TimelinePointerHit::current(project, atContextClick)) {
        PasteContext::Pointer pointer;
        pointer.time = hit->time;
        if (hit->row) pointer.target = TimelinePasteTarget::fromRow(*hit->row);
        context.pointer = pointer;
    }
    return context;
}

bool pasteTimelineItems(VideoEditProject& project, TimelineClipboard& clipboard, const PasteContext& context) {
    auto decoded = clipboard.read();
    std::vector<std::string> notices;
    if (decoded.droppedClips > 0)
        notices.push_back(localized("Some copied clips were not pasted: they name files that are not on this computer."));
    if (decoded.payload) {
        // A text past the bound came in cut, as a text box says it of what is pasted into it.
        if (decoded.heldTexts > 0) notices.push_back(TextBoxLimit::heldSentence());
        if (holdToWhatEditsMake(*decoded.payload) || decoded.heldClipNumbers > 0)
            notices.push_back(localized("Some pasted clips held a speed or a time that no edit makes; they were "
                                        "brought within what Orvik can play."));
        if (decoded.heldNumbers > 0)
            notices.push_back(localized("Some pasted items held numbers outside what Orvik can play or draw; they were "
                                        "brought within it."));
    }
    const auto tell = [&] {
        if (notices.empty()) return;
        std::string notice;
        for (const std::string& sentence : notices) notice += (notice.empty() ? "" : " ") + sentence;
        project.setNotice(std::move(notice));
    };
    if (!decoded.payload) {
        tell();
        return false;
    }
    const TimelineClipboardPayload& payload = *decoded.payload;
    const auto earliest = payload.earliestStart(), latest = payload.latestEnd();
    if (!earliest || !latest) {
        tell();
        return false;
    }

    std::optional<double> pointerTime;
    std::optional<TimelinePasteTarget> target;
    if (context.pointer) {
        pointerTime = context.pointer->time;
        target = context.pointer->target;
    }
    const double at = TimelinePasteLanding::pasteTime(pointerTime, context.playhead, *latest - *earliest,
                                                      context.snapTimes, context.pixelsPerSecond);
    TimelinePasteResult result;
    project.mutate([&](TimelineState& s) { result = TimelinePasteLanding::land(payload, s, at, target); },
                   !payload.clips.empty());
    // The landing holds a start, and a cue's times, at that bound and leaves out a cue that does not
    // end after it starts; each is said, as the subtitle import says what it holds.
    const double offset = (std::isfinite(at) ? std::max(at, 0.0) : 0.0) - *earliest;
    const std::string most = Timecode::formatMillis(TimeLimit::maximumSeconds, ',');
    if (anyItemPastTheBound(payload, offset))
        notices.push_back(localizedNumbered("Some pasted items would have started past the %1$@ a time may reach; they start "
                                            "at %1$@ now.",
                                            {most}));
    if (anyCuePastTheBound(payload, offset))
        notices.push_back(localizedNumbered("Some pasted lines ran past the %1$@ a time may reach; their times past it are now %1$@.",
                                            {most}));
    if (result.cues.size() < payload.cues.size())
        notices.push_back(localized("Some pasted lines were left out: a line must end after it starts."));
    tell();
    if (result.isEmpty()) return false;

    EditSelection selection;
    selection.clipIDs = result.clips;
    selection.shapeIDs = result.shapes;
    selection.textIDs = result.texts;
    selection.subtitleCueIDs = result.cues;
    selection.filterIDs = result.filters;
    project.setSelection(std::move(selection));

    convertLandedStills(project, result);
    return true;
}

void convertLandedStills(VideoEditProject& project, const TimelinePasteResult& result) {
    std::vector<VideoEditProject::StillToConvert> stills;
    for (const auto& still : result.stillConversions)
        if (std::optional<std::filesystem::path> image = FileURL::toPath(still.image))
            stills.push_back({still.clip, *image});
    project.convertStillsInTurn(std::move(stills), project.documentGeneration());
}

}  // namespace tavlen::TimelineClipboardCommands
