/*
 * Keeps the selected tool and queues files for the compress and burn-in tools. The first section
 * is parsed from the command line when the shared state is first asked for, and later changes are
 * signalled. Senders append to a queue, its signal tells the listeners, and a tool empties it with
 * takeAll, which signals again if files were taken.
 */
#include "Tavlen/editor/workspace/MainWindowState.h"

#include <QCoreApplication>

namespace tavlen {

std::string_view rawValue(ToolSection section) {
    switch (section) {
    case ToolSection::videoEdit: return "videoEdit";
    case ToolSection::compress: return "compress";
    case ToolSection::burnIn: return "burnIn";
    case ToolSection::batchConvert: return "batchConvert";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "videoEdit";
}

std::optional<ToolSection> toolSectionFromRaw(std::string_view raw) {
    // A new section must join this list as well as the switch above, or its raw value is not
    // recognised.
    for (ToolSection s : {ToolSection::videoEdit, ToolSection::compress, ToolSection::burnIn, ToolSection::batchConvert})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

ToolSection MainWindowState::sectionFromArguments(const std::vector<std::string>& arguments) {
    // Both "-mainWindowSection VALUE" (the form the launch argument has elsewhere) and
    // "--mainWindowSection=VALUE" are understood.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        std::optional<std::string> value;
        // A flag that ends the command line has no value and is passed over.
        if ((a == "-mainWindowSection" || a == "--mainWindowSection") && i + 1 < arguments.size()) {
            value = arguments[i + 1];
        } else if (a.starts_with("--mainWindowSection=")) {
            // "--mainWindowSection=burnIn" leaves "burnIn", which selects the burn-in tool.
            value = a.substr(std::string_view("--mainWindowSection=").size());
        }
        // The first flag with a value decides, even when that value is unknown: later flags are
        // not read.
        if (value) return toolSectionFromRaw(*value).value_or(ToolSection::videoEdit);
    }
    return ToolSection::videoEdit;
}

MainWindowState::MainWindowState() {
    std::vector<std::string> arguments;
    // The application object must exist before the first shared() call, or the launch argument is
    // not seen.
    if (QCoreApplication::instance())
        for (const QString& a : QCoreApplication::arguments()) arguments.push_back(a.toStdString());
    section_ = sectionFromArguments(arguments);
}

MainWindowState& MainWindowState::shared() {
    // Never deleted, so references to it stay valid while the process shuts down.
    static MainWindowState* state = new MainWindowState;
    return *state;
}

void MainWindowState::setSection(ToolSection section) {
    if (section == section_) return;
    section_ = section;
    emit sectionChanged();
}

// The reference is writable; test it before calling, since an empty std::function throws.
std::function<void()>& MainWindowAccess::openWindowAction() {
    static std::function<void()> action;
    return action;
}

CompressHandoff& CompressHandoff::shared() {
    static CompressHandoff* handoff = new CompressHandoff;
    return *handoff;
}

void CompressHandoff::append(const std::vector<std::filesystem::path>& videos) {
    if (videos.empty()) return;
    pendingVideos_.insert(pendingVideos_.end(), videos.begin(), videos.end());
    emit pendingVideosChanged();
}

std::vector<std::filesystem::path> CompressHandoff::takeAll() {
    std::vector<std::filesystem::path> taken = std::move(pendingVideos_);
    // A moved-from vector has unspecified contents, so it is cleared before the signal lets
    // listeners read it.
    pendingVideos_.clear();
    if (!taken.empty()) emit pendingVideosChanged();
    return taken;
}

BurnInHandoff& BurnInHandoff::shared() {
    static BurnInHandoff* handoff = new BurnInHandoff;
    return *handoff;
}

void BurnInHandoff::append(const std::vector<std::filesystem::path>& videos,
                           const std::vector<std::filesystem::path>& subtitles) {
    if (!videos.empty()) {
        pendingVideos_.insert(pendingVideos_.end(), videos.begin(), videos.end());
        // A directly connected listener runs here, before the subtitles of the same call are
        // added.
        emit pendingVideosChanged();
    }
    if (!subtitles.empty()) {
        pendingSubtitles_.insert(pendingSubtitles_.end(), subtitles.begin(), subtitles.end());
        emit pendingSubtitlesChanged();
    }
}

std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> BurnInHandoff::takeAll() {
    auto videos = std::move(pendingVideos_);
    auto subtitles = std::move(pendingSubtitles_);
    pendingVideos_.clear();
    pendingSubtitles_.clear();
    // Both lists are already empty by now, so a listener to either signal sees neither half of the
    // old batch.
    if (!videos.empty()) emit pendingVideosChanged();
    if (!subtitles.empty()) emit pendingSubtitlesChanged();
    return {std::move(videos), std::move(subtitles)};
}

}  // namespace tavlen
