/*
 * Answers an open_folder call: it settles on one folder, refuses those that must not be opened,
 * registers the others with the workspace and reports the media inside as JSON. The folder comes
 * from the path argument or from the injected selection reader, and both ways meet in list(),
 * which checks, opens and then scans on the analysis queue. The scan's result goes to
 * describeAll(), which counts the entries and passes them one at a time through describeFile(),
 * since probes answer later through callbacks. The selection and scan callbacks test a weak token
 * first, and the project is held by a QPointer, because either may be gone by then.
 */
#include "Tavlen/ai/files/AIFolderTool.h"
#include "platform/text/LinuxWords.h"

#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/read/MediaRead.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/system/Places.h"
#include "platform/text/Elided.h"
#include "platform/system/RegularFile.h"

#include <QImageReader>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
using Kind = AIMediaScan::Kind;

namespace {

// The scale sets the decimals kept: with 10, 1.26 becomes 12.6, then 13, then 1.3; with 1000,
// seconds keep their milliseconds.
double rounded(double value, double scale) { return std::round(value * scale) / scale; }

// Every file of an opened folder may be read, renamed and moved without asking, so the system's
// own folders and the home's hidden ones (keys, settings, other programs' data) are refused,
// judged both as written and with every link and ".." resolved.
void refuseFoldersNotTheUsers(const fs::path& folder) {
    const fs::path written = fs::path(mcpkit::MCPBridge::standardizedPath(folder.string()));
    const fs::path real = AIReadGrants::resolved(folder);
    const fs::path home = platform::Places::home();
    const std::string tail = ", not the user's files. Ask the user for the folder that holds the media.";
    // Both forms are needed: a link among the user's videos that leads into a system folder shows
    // its target only once resolved.
    for (const fs::path& path : {written, real}) {
        const std::string shown = platform::text::middleElided(path.string(), 200);
        if (auto system = AIWorkspace::systemFolderHolding(path.string()))
            throw AIToolError("Not done: " + shown + " lies in " + system->folder + ", where " + system->holds + tail);
        for (const fs::path& root : {fs::path(mcpkit::MCPBridge::standardizedPath(home.string())), AIReadGrants::resolved(home)}) {
            // The part relative to the home decides: "/home/u/.config/app" gives ".config/app" and
            // is refused for its first part, while "/home/u/Videos/.cache" starts with "Videos"
            // and passes. A first part of ".." means the path lies outside the home. The home
            // itself gives ".", which the length test lets through; list() leaves that case to
            // isTooBroad().
            const fs::path inside = path.lexically_relative(root);
            if (inside.empty() || *inside.begin() == "..") continue;
            if (const std::string first = inside.begin()->string(); first.size() > 1 && first.front() == '.')
                throw AIToolError("Not done: " + shown + " is in " + first +
                                  ", a hidden folder of the home folder, where programs keep their keys, settings and "
                                  "data" + tail);
        }
    }
}

}  // namespace

AIFolderTool::AIFolderTool(OpenProjects& registry, AIWorkspace& workspace) : registry_(registry), workspace_(workspace) {}

// The handler keeps a bare pointer to this tool, so the tool must live as long as the router can
// call it.
void AIFolderTool::install(AIToolRouter& router) {
    router.setBody(MCPToolName::openFolder, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                   AIToolRouter::Done done) { openFolder(call, context, std::move(done)); });
}

void AIFolderTool::describeFile(const AIMediaScan::Entry& entry, const fs::path& folder, VideoEditProject& project,
                                std::function<void(JSONValue)> done) {
    // A megabyte is 1048576 bytes here, kept to one decimal, so 1572864 bytes read as 1.5. These
    // three fields are present for every kind; the others depend on what can be read.
    JSONValue::Object file{{"path", relativeDisplayPath(entry.url, folder)},
                           {"kind", std::string(AIMediaScan::rawValue(entry.kind))},
                           {"size_mb", rounded(static_cast<double>(entry.bytes) / 1048576.0, 10)}};
    switch (entry.kind) {
    case Kind::video:
        // It returns here because file and done now belong to the callback; running on to the last
        // line would use them after the move.
        return project.mediaProbes().info(entry.url, [file = std::move(file), done = std::move(done)](
                                                         std::optional<MediaInfo> info) mutable {
            // A failed probe still answers, with a mark in place of the measurements; without that
            // answer the walk in describeAll() would stop at this file.
            if (!info) {
                file["unreadable"] = true;
            } else {
                file["duration"] = rounded(info->duration, 1000);
                file["width"] = std::round(info->displaySize.width);
                file["height"] = std::round(info->displaySize.height);
                file["fps"] = rounded(info->frameRate, 100);
                file["has_audio"] = info->hasAudio;
            }
            done(JSONValue(std::move(file)));
        });
    case Kind::audio:
        return project.mediaProbes().audioDuration(
            entry.url, [file = std::move(file), done = std::move(done)](std::optional<double> seconds) mutable {
                if (seconds)
                    file["duration"] = rounded(*seconds, 1000);
                else
                    file["unreadable"] = true;
                done(JSONValue(std::move(file)));
            });
    case Kind::image: {
        if (platform::RegularFile::problem(entry.url)) break;  // a pipe would hold the reader
        QImageReader reader(QString::fromStdString(entry.url.string()));
        // An image whose size the reader cannot tell is still listed, just without width and
        // height.
        if (const QSize size = reader.size(); size.isValid()) {
            file["width"] = size.width();
            file["height"] = size.height();
        }
        break;
    }
    default: break;
    }
    done(JSONValue(std::move(file)));
}

namespace {

// How many files to list, read once the folder is known to be one: a path that names no folder
// is the refusal even when max_files is malformed too.
std::int64_t listingLimit(const fs::path& folder, const AIToolArguments& arguments) {
    // With an error code, a missing or unreachable path comes back as false instead of a
    // filesystem exception, so the caller gets the tool's own refusal.
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw AIToolError(folder.string() + " is not a folder on this computer.");
    // Without max_files the limit is 400; 0 or -5 becomes 1, and 5000 becomes 2000.
    return std::clamp<std::int64_t>(arguments.integer("max_files").value_or(AIFolderTool::defaultFiles), 1,
                                    AIFolderTool::mostFiles);
}

}  // namespace

void AIFolderTool::openFolder(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    // An absent from_finder does not equal true and falls through to path. When both are passed,
    // from_finder wins and path is not looked at.
    if (call.arguments.boolean("from_finder") == true) {
        // The call and its context are copied into the callback, because the references may no
        // longer be valid when the selection arrives.
        return readSelection_([this, alive = std::weak_ptr<int>(alive_), call, context,
                               done = std::move(done)](AIFinderSelection::Selection selection) mutable {
            if (!alive.lock()) return;
            if (auto* failure = std::get_if<AIFinderSelection::Failure>(&selection))
                return done(AIToolError(failure->message));
            const auto [folder, items] = AIFinderSelection::commonFolder(std::get<std::vector<fs::path>>(selection));
            try {
                list(folder, listingLimit(folder, call.arguments), items, call, context, std::move(done));
            } catch (const AIToolError& error) {
                done(error);
            }
        });
    }
    const std::optional<std::string> path = call.arguments.string("path");
    if (!path) throw AIToolError("Pass path (the folder the user named), or from_finder=true.");
    // On this way a refusal is thrown to the caller of openFolder() rather than handed to done.
    const fs::path folder = workspace_.fileURL(*path, context);
    list(folder, listingLimit(folder, call.arguments), std::nullopt, call, context, std::move(done));
}

void AIFolderTool::list(const fs::path& folder, std::int64_t limit, const std::optional<std::vector<fs::path>>& selected,
                        const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    // A call without a project, or whose project the registry no longer finds, falls back to the
    // primary one.
    VideoEditProject* project = call.contextProject ? registry_.project(*call.contextProject) : nullptr;
    if (!project) project = &registry_.primary();
    // Both refusals must come before workspace_.open(), since opening is what makes the files
    // readable without asking.
    refuseFoldersNotTheUsers(folder);
    // Every file of an opened folder becomes readable without asking, so a folder that would
    // open everything (as a read grant never does) is refused.
    if (AIReadGrants::isTooBroad(AIReadGrants::resolved(folder), platform::Places::home()))
        throw AIToolError("Not done: " + folder.string() +
                          " is too broad to open (the root, a top-level folder, the home folder or a whole drive). "
                          "Ask the user for the folder that holds the media.");

    workspace_.open(folder, context);
    JSONValue::Object answer{
        {"folder", folder.string()},
        {"output_folder", workspace_.outputFolder(AIWorkspace::OutputKind::exports, project, context).parent_path().string()}};

    // The walk reads the file system, which may be slow or huge: it runs on the analysis queue.
    const std::size_t wanted = static_cast<std::size_t>(selected ? selectionScanLimit : limit);
    runThen(
        MediaRead::analysis(), [folder, wanted] { return AIMediaScan::scan(folder, wanted); },
        [this, alive = std::weak_ptr<int>(alive_), folder, limit, selected, answer = std::move(answer),
         project = QPointer<VideoEditProject>(project), done = std::move(done)](AIMediaScan::Result scan) mutable {
            if (!alive.lock()) return;
            if (!project) return done(AIToolError("Not done: the project of this call was closed meanwhile."));
            if (selected) {
                // The entries are already sorted, so erasing keeps their order and the cut below
                // keeps the first ones by name.
                std::erase_if(scan.entries, [&](const AIMediaScan::Entry& entry) {
                    return !AIFinderSelection::isInside(entry.url, *selected);
                });
                // This replaces the scan's own flag, which was measured against
                // selectionScanLimit. With a limit of 400 and 450 matching files it becomes true
                // and 400 stay.
                scan.truncated = scan.entries.size() > static_cast<std::size_t>(limit);
                if (scan.truncated) scan.entries.resize(static_cast<std::size_t>(limit));
                // The number is that of the selected items, not of the files listed: one selected
                // folder counts as one, however much it holds.
                answer["from_finder"] =
                    std::to_string(selected->size()) +
                    platform::text::finderWords(" item(s) selected in Finder; only those are listed.");
            }
            describeAll(std::move(scan), folder, limit, std::move(answer), *project, std::move(done));
        });
}

void AIFolderTool::describeAll(AIMediaScan::Result scan, const fs::path& folder, std::int64_t limit,
                               JSONValue::Object answer, VideoEditProject& project, AIToolRouter::Done done) {
    JSONValue::Object counts;
    for (const AIMediaScan::Entry& entry : scan.entries) {
        const std::string kind(AIMediaScan::rawValue(entry.kind));
        // The right side is evaluated before counts[kind] creates the key, so the first file of a
        // kind starts at 1. Two videos and an image give video 2 and image 1; kinds without files
        // do not appear.
        counts[kind] = counts.contains(kind) ? *counts[kind].doubleValue() + 1 : 1.0;
    }
    answer["counts"] = JSONValue(std::move(counts));
    if (scan.truncated) answer["truncated"] = "Only the first " + std::to_string(limit) + " files are listed.";
    // The number in the text holds because list() calls scan() without a bound of its own; passing
    // one there means changing this text too.
    if (scan.walkBounded)
        answer["walk_stopped"] = "Orvik stopped looking after " + std::to_string(AIMediaScan::defaultMostItems) +
                                 " items in this folder and its subfolders; media further in are not listed. Open a "
                                 "smaller folder to see them.";
    if (scan.skippedProductFolder)
        answer["note"] = "The Orvik subfolder (Tavlen in folders from before the rename: earlier exports and projects) is "
                         "not listed.";

    // The entries are described one after another; probes answer on the main thread.
    struct Walk {
        std::vector<AIMediaScan::Entry> entries;
        JSONValue::Array files;
        JSONValue::Object answer;
        fs::path folder;
        QPointer<VideoEditProject> project;
        AIToolRouter::Done done;
        std::function<void(std::size_t)> next;
    };
    auto walk = std::make_shared<Walk>(Walk{std::move(scan.entries), {}, std::move(answer), folder, &project, std::move(done), {}});
    // The function is stored inside the Walk, so it holds only a weak pointer to it; a shared one
    // would form a cycle and the Walk would never be freed.
    walk->next = [this, weak = std::weak_ptr<Walk>(walk)](std::size_t index) {
        auto self = weak.lock();
        if (!self) return;
        // A project closed midway ends the walk early, and the answer then carries the files
        // described so far, while counts still covers all entries.
        if (index == self->entries.size() || !self->project) {
            self->answer["files"] = JSONValue(std::move(self->files));
            auto finish = std::move(self->done);
            JSONValue payload(std::move(self->answer));
            return finish(AIToolResult::ok(std::move(payload)));
        }
        // The next file starts only after this one is stored, which keeps files in the order of
        // the entries. Kinds that need no probe answer at once, so the calls nest one level deeper
        // for each in a row; the file limit bounds that depth.
        describeFile(self->entries[index], self->folder, *self->project, [self, index](JSONValue file) {
            self->files.push_back(std::move(file));
            self->next(index + 1);
        });
    };
    walk->next(0);
}

}  // namespace tavlen
