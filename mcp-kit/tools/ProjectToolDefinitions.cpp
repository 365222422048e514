// Listed definitions of the project tools, the editing-style tools and the screen tool.

#include "mcp-kit/MCPVocabulary.h"
#include "platform/text/LinuxWords.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

#include <stdexcept>

namespace mcpkit {

using namespace tools::kit;

namespace {

// Used where a tool lists its own project property. It states the fallback that clients rely on
// when they work with one project: no id means the one opened last.
const char* const kProjectDescription = "Project; default last opened.";

// Meant as the first call of a session, since it yields the ids and sources that other tools take:
// project ids, and the display, window and microphone names for record_screen.
MCPToolDefinition getStatus() {
    // The costlier parts are opt-in flags, so a plain call stays short. model only narrows the
    // result of models=true. film_contract delivers the full production schema that the
    // save_project listing leaves out to stay small.
    return make(MCPToolName::getStatus, "Orvik status",
                "Read first: project name/path/length/unsaved; projects with ids/ownership/view; folders, "
                "jobs/Stop, screen recording/permission/leftovers and cloud_tasks grouped by project: "
                "background/closed too. mcp_catalog: App count/fingerprint, not client reload proof. "
                "models=true reads Pellam models/prices/defaults/reference limits free; model filters an id. "
                "screen=true lists sources.",
                object({
                    {"screen", boolean("Also list the displays, windows and microphones record_screen can use.")},
                    {"models", boolean("Also query Pellam's model catalog and reference limits (read-only, no credits).")},
                    {"model", str("With models=true, return only this model id, for example minimax-h3.")},
                    {"film_contract", boolean("Public film/production contracts; local, free; no deployment proof.")},
                }),
                true, false, true);
}

// The choice carries over to later calls: after background, open_project opens without a window.
// It is held until the app quits, so a client has to set it again after a restart.
MCPToolDefinition setView() {
    // mode is required, so a call cannot change the view by accident; project is optional because
    // leaving it out has its own meaning, covering open projects and the ones opened next.
    return make(MCPToolName::setView, "View mode",
                sentences({
                    "visible (the default): a project's window comes forward once when you open it (or now), "
                    "and each edit is selected and shown in its preview.",
                    "background: Orvik stays where it is and does not follow the edits; they still go into the "
                    "project and can be undone.",
                    "With project, only that project; without, your open projects and the ones you open next.",
                    "Ask the user once per conversation which they want, unless they said.",
                    "Lasts until Orvik quits.",
                }),
                object({
                           {"mode", words("How the user follows your edits.", {"visible", "background"})},
                           {"project", str(kProjectDescription)},
                       },
                       {"mode"}),
                false, false, false);
}

// The chosen folder becomes the workspace that later calls build on: new_project takes its default
// location and default name from it, and files inside can be imported without another question.
MCPToolDefinition openFolder() {
    // Neither path nor from_finder is required, because either one can name the folder and a
    // schema-level requirement would rule the other out. With the default max_files of 400, a
    // folder of 1000 files is listed only in part; 2000 is the most a call can ask for.
    return make(MCPToolName::openFolder, "Open a media folder",
                sentences({
                    "Use a folder the user named as the workspace for this edit and list the media inside it and "
                    "every subfolder: videos, images, audio and subtitle files with duration and size.",
                    "Files in it can be imported without asking again.",
                    "New files Orvik makes (exports, projects) go into its \"Orvik\" subfolder (or an older "
                    "\"Tavlen\" one).",
                    "Paths in the result are relative to the folder.",
                    "Only pass a folder the user gave you.",
                    "When the user says to use what they selected in the file manager, pass from_finder=true "
                    "instead of path: the selected files are listed (their folder becomes the workspace), or the "
                    "selected folder, or the folder open in the front file manager window.",
                    "Nothing asks the user to let Orvik see the file manager.",
                }),
                object({
                    {"path", str("Absolute path of the folder. ~ means the user's home folder.")},
                    {"from_finder", boolean("Use what the user selected in the file manager instead of path.")},
                    {"max_files", integer("Stop listing after this many files (default 400).", 1, 2000)},
                }),
                true, false, false);
}

// The returned id is what keeps parallel work apart: with several projects open, a call without
// project goes to the last one opened, which another agent may just have changed.
MCPToolDefinition openProject() {
    // confirm_token is optional because confirmation takes two calls. The first, without it, may
    // return needs_confirmation; after the user agrees, the same call is repeated with the token.
    return make(MCPToolName::openProject, "Open a project",
                sentences({
                    "Open an existing Orvik project file (.orvik, or .tavlenproj from before the rename).",
                    "The result's project is its id (p1, p2\u2026).",
                    "Several projects can be open at once: to edit several (for example with sub-agents), open "
                    "or create them all first, then pass project=<id> on every call; a call without project goes "
                    "to the project you opened last.",
                    "It opens in Orvik's main window when that is empty, otherwise in a window of its own, shown "
                    "once; after set_view background it opens with no window (the user sees it in Orvik's AI "
                    "projects list).",
                    "A file already open is not opened twice: you get its id, unless another AI session is "
                    "editing it.",
                    "Orvik keeps at most 8 projects open: close_project the finished ones.",
                    "A project outside the folders you may read returns needs_confirmation: ask the user, then "
                    "repeat with confirm_token.",
                }),
                object({{"path", str("Absolute path of the project file (.orvik or .tavlenproj).")},
                        {"confirm_token", confirmToken()}},
                       {"path"}),
                false, false, false);
}

// The save folder is chosen in a fixed order: the folder passed, then the workspace from
// open_folder, then the open project's folder, then Downloads.
MCPToolDefinition newProject() {
    // Nothing is required, since the name falls back to the workspace folder's name. Name "Trip"
    // with version "30s" gives a file called "Trip - 30s". version turns necessary only for a
    // second project in a folder that already has one open, so that rule is in the text and not in
    // the schema.
    return make(MCPToolName::newProject, "New project",
                sentences({
                    "Start a new, empty project and save it at once as <name>.orvik, so every later edit "
                    "autosaves.",
                    "It goes into the folder you pass, otherwise into Orvik/Projects inside the folder the user "
                    "named (open_folder), the open project's folder, or Downloads.",
                    "A taken name gets a number (the result has the real path).",
                    "Several cuts from one folder need version (the file becomes <name> - <version>): a second "
                    "project in a folder where you already have one open is refused without it.",
                    "The result's project is its id; it opens and counts like open_project (see there).",
                }),
                object({
                    {"name", str("Project name without extension. Default: the workspace folder's name.")},
                    {"version", str("Short version label, e.g. 30s, vertical, v2: the file is named <name> - <version>.")},
                    {"folder", str("Folder to save the project in, when there is no workspace yet.")},
                    {"confirm_token", confirmToken()},
                }),
                false, false, false);
}

// Requiring project means a close cannot fall through to the last opened project the way other
// calls do. Closing also frees one of the 8 places that open_project and new_project count
// against.
MCPToolDefinition closeProject() {
    // The catalogue adds the "project" property itself; only the requirement is stated here.
    return make(MCPToolName::closeProject, "Close a project",
                "Close one of your projects (project=p2) when you are done with it, for example after its export "
                "finished. It is saved first. Orvik keeps at most 8 projects open. Refused while one of its jobs "
                "runs (export, subtitles, translation\u2026): wait with get_job or cancel_job first.",
                object({}, {"project"}), false, false, false);
}

// Serves two uses: a plain save, and a save that also writes the film plan. For a plain save, both
// production and expected_revision are left out; null for production is a real value that clears
// the plan.
MCPToolDefinition saveProject() {
    // production is listed only as "object or null" to keep the listing short.
    // MCPProductionSchema::validation() looks up this same key and replaces it with the full plan
    // schema, so the name must be changed in both places. expected_revision is compared with the
    // stored revision: a client that read revision 3 sends 3, and 0 stands for no plan yet.
    return make(MCPToolName::saveProject, "Save the project",
                "Save now or to path; taken names get a number. Autosaves after edits. production authors one "
                "undoable film plan; full contract: get_status film_contract=true.",
                object({
                    {"path", str("Save location (.orvik); default current.")},
                    {"production", obj({{"type", textList({"object", "null"})},
                                        {"description", text("Public plan; null clears.")}})},
                    {"expected_revision", integer("Current production revision; 0 if absent.", 0)},
                    {"project", str(kProjectDescription)},
                    {"confirm_token", confirmToken()},
                }),
                false, false, false);
}

// steps counts single edits back from the latest, while round goes back to the state before the
// current round of AI edits, however many edits that was.
MCPToolDefinition undo() {
    // This is the one description here that names a key shortcut, and so the one passed through
    // platform::text::keyGlyphs. Since a round undo is itself one step, a further undo with
    // steps=1 takes it back.
    return make(MCPToolName::undo, "Undo",
                platform::text::keyGlyphs("Undo the latest edits in Orvik, like pressing Command-Z. round=true instead puts "
                                          "the project back to how it was before this round of AI edits started (that "
                                          "is itself one undoable step)."),
                object({
                    {"steps", integer("How many edits to undo (default 1).", 1, 50)},
                    {"round", boolean("Undo everything done since this round of AI edits began.")},
                    {"project", str(kProjectDescription)},
                }),
                false, true, false);
}

// Moves the playhead only. That still matters to later calls, because the overlay tools start a
// new item at the playhead when no start is given.
MCPToolDefinition seek() {
    // time has a lower bound of 0 but no upper one, because the end of the timeline differs from
    // project to project and a fixed schema cannot hold it.
    return make(MCPToolName::seek, "Show a moment",
                "Move Orvik's playhead to a time on the timeline, so the user sees that frame in the preview.",
                object(
                    {
                        {"time", number("Timeline time in seconds.", 0.0)},
                        {"project", str(kProjectDescription)},
                    },
                    {"time"}),
                true, false, false);
}

}  // namespace

// Each call builds its definition anew and returns it by value. A new project tool needs both a
// builder above and a case here.
MCPToolDefinition MCPProjectTools::definition(MCPToolName name) {
    switch (name) {
        case MCPToolName::getStatus: return getStatus();
        case MCPToolName::setView: return setView();
        case MCPToolName::openFolder: return openFolder();
        case MCPToolName::openProject: return openProject();
        case MCPToolName::newProject: return newProject();
        case MCPToolName::closeProject: return closeProject();
        case MCPToolName::saveProject: return saveProject();
        case MCPToolName::undo: return undo();
        case MCPToolName::seek: return seek();
        // The default case keeps compilers from warning about enum values without a case, so a
        // forgotten tool shows up only at run time, as this exception.
        default: throw std::invalid_argument("not a project tool");
    }
}

// Handles two names with plain checks; any other name runs through to the throw at the end, so a
// wrong routing of tools fails loudly instead of returning an empty definition.
MCPToolDefinition MCPRecipeTools::definition(MCPToolName name) {
    if (name == MCPToolName::recipes) {
        // id is optional because its absence selects the other mode: without it the client gets a
        // list to choose from, with it the one full style. The usual order is list, pick, read,
        // then edit.
        return make(MCPToolName::recipes, "Read editing styles",
                    sentences({
                        "Orvik's editing styles: how to cut a whole video in a style \u2014 structure by the "
                        "second, shot lengths, transitions, filters, fonts, music, voice and a checklist.",
                        "Without id: every style with when to use it (preset: product or course promo, cinematic "
                        "opening, sci-fi, documentary, daily vlog; the user may have their own).",
                        "With id: the whole style.",
                        "Before editing a whole video from the user's footage, pick the one that fits their goal, "
                        "tell them in one sentence which one you follow, and follow it; what the user says always "
                        "wins.",
                        "If they want a style again later, offer save_recipe.",
                        "Call them editing styles when talking to the user (the built-in ones are preset styles).",
                    }),
                    object({{"id", str("A style's id or title; leave out to list them all.")}}), true, false, false);
    }
    // The name acts as the key. Reusing the name of a user's own style replaces that style, while
    // a preset's name creates the user's version of it.
    if (name == MCPToolName::saveRecipe) {
        // All three fields are required, as a save replaces the whole style and does not merge.
        // use_for is what the list from recipes shows, so without it a client could not tell when
        // to pick the style.
        return make(MCPToolName::saveRecipe, "Save an editing style",
                    sentences({
                        "Save an editing style of the user's own, only when they ask (e.g. \"save this as a "
                        "style\").",
                        "text is the whole style in Markdown, written like the preset ones (read one with recipes "
                        "first).",
                        "The name of one of their styles replaces it (the old file goes to the Trash); a preset "
                        "style's name makes their own version of it.",
                        "Styles live in Orvik's own folder (Settings > Editing & Voices lists them), not in the "
                        "project.",
                    }),
                    object(
                        {
                            {"name", str("The style's name, e.g. \"Course promo\".")},
                            {"use_for", str("One sentence: when to use this style.")},
                            {"text", str("The whole style in Markdown.")},
                        },
                        {"name", "use_for", "text"}),
                    false, true, false);
    }
    throw std::invalid_argument("not an editing-style tool");
}

// Recording spans several calls of one tool: start returns while the recording still runs, and a
// later stop, the duration limit or the user ends it. The file and clip ids come from the finished
// job, not from start.
MCPToolDefinition MCPScreenTools::definition(MCPToolName name) {
    // Checked first, so nothing is built for a name this class does not serve.
    if (name != MCPToolName::recordScreen) throw std::invalid_argument("not a screen tool");
    // All four sides are required because part of a rectangle does not define an area. Values of
    // 0.5 for x, y, width and height pick the bottom right quarter, which begins at pixel 960,540
    // on a 1920 by 1080 display. Each value is bounded alone, so x 0.8 with width 0.5 passes here
    // although it reaches past the edge.
    const JSONValue rect = object(
        {
            {"x", number("Left edge.", 0.0, 1.0)},
            {"y", number("Top edge.", 0.0, 1.0)},
            {"width", number("Width.", 0.0, 1.0)},
            {"height", number("Height.", 0.0, 1.0)},
        },
        {"x", "y", "width", "height"}, "For region: the area as fractions of the display, 0,0 top left.");
    // Only action is required, since the other fields depend on it: decision belongs to resolve,
    // while source and its companions belong to start. Among those, window, rect and ratio each go
    // with one kind of source, which their descriptions name. The longest duration, 14400 seconds,
    // is four hours. confirm_token is listed because discarding a leftover recording may need the
    // user's approval first.
    return make(
        MCPToolName::recordScreen, "Record the screen",
        sentences({
            "Record the computer's screen to a .mov, like Orvik's Record Screen button; when it stops it goes at the "
            "end of V1 (a microphone on a new audio track).",
            "action=start: you pick the source (get_status screen=true lists displays, windows and microphones).",
            "A countdown runs in a small Stop panel at the bottom left of the main display, then the call returns "
            "while it records, so you can operate other apps meanwhile; the panel is hidden from screenshots, so "
            "do not click there.",
            "It records until action=stop, duration, or the user's Stop; get_job shows it, and the finished job "
            "has the file and clip ids.",
            "An incomplete recording still lands and says why.",
            "Frame rate follows the project (set_canvas fps).",
            "Orvik needs to open the X display (on Wayland, the desktop's screen-cast portal, which asks the user): "
            "without it the result says what to tell them.",
            "action=resolve settles a recording left unfinished earlier (get_status shows it).",
        }),
        object(
            {
                {"action", words("start, stop the running recording, or resolve a leftover one.",
                                 MCPVocabulary::recordingActions)},
                {"source", words("What to record (default display). drag: the user drags the area.",
                                 MCPVocabulary::recordingSources)},
                {"display", integer("Display number from get_status screen=true (default 1, the main one).", 1)},
                {"window", str("For window: app name, title words, or the window number from get_status; the "
                               "frontmost match.")},
                {"rect", rect},
                {"ratio", words("For drag: lock the area's shape.", MCPVocabulary::recordingRatios)},
                {"computer_audio", boolean("Record the computer's sound (default true).")},
                {"microphone", str("Narration on its own track: default, or a name from get_status screen=true. "
                                   "Off if left out.")},
                {"pointer", words("shown (default), hidden, or clicks (shown, clicks highlighted).",
                                  MCPVocabulary::recordingPointers)},
                {"countdown", integer("Seconds before it starts (default 3; 0 when you operate the computer yourself).",
                                      0, 10)},
                {"duration", number("Stop by itself after this many seconds.", 1.0, 14400.0)},
                {"title", str("File name (default Screen Recording <date time>), in Orvik/Screen Recordings; a "
                              "taken name gets a number.")},
                {"add_to_timeline",
                 boolean("Put it on the timeline when it stops (default true); false keeps only the file.")},
                {"decision", words("For resolve: add to the timeline, keep the file only, or discard (asks in "
                                   "approval mode).",
                                   MCPVocabulary::recordingDecisions)},
                {"confirm_token", confirmToken()},
                {"project", str(kProjectDescription)},
            },
            {"action"}),
        false, true, false);
}

}  // namespace mcpkit
