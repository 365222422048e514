#include "Tavlen/editor/workspace/recording/ScreenRecordingFileCommit.h"

#include "core/recording/ScreenRecordingError.h"
#include "core/recording/ScreenRecordingFileNaming.h"
#include "model/project/Localized.h"

#include <filesystem>

namespace tavlen {
namespace {

using Stage = ScreenRecordingManifest::CommitStage;

[[noreturn]] void throwNoFreeName(const std::string& path) {
    throw ScreenRecordingFailure(ScreenRecordingError::writerFailed(localizedFormat(
        "No free file name is left for “%@”, so the recording was kept under its temporary name. It will be "
        "offered again at the next launch.",
        std::filesystem::path(path).filename().string())));
}

}  // namespace

ScreenRecordingFileCommit::Committed ScreenRecordingFileCommit::commit(const ScreenRecordingRequest& request,
                                                                       const ScreenRecordingManifest& manifest,
                                                                       bool includesMicrophone,
                                                                       const Replacement& replacement,
                                                                       const Persisted& persisted) const {
    ScreenRecordingManifest working = manifest;
    auto persist = [&](Stage stage) {
        working.stage = stage;
        store.persist(working);
        if (persisted) persisted(working);
    };
    const auto taken = [this](const std::string& path) { return isTaken(path); };

    const std::string temporaryMovie = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::main);
    if (!manager->fileExists(temporaryMovie))
        throw ScreenRecordingFailure(
            ScreenRecordingError::writerFailed(localized("The recording file disappeared before it could be saved.")));

    // The movie's final name: the output itself when it is free or holds the very file the user
    // agreed to replace, else the next free name.
    std::string finalMovie = request.outputURL;
    bool replaces = false;
    if (manager->fileExists(finalMovie)) {
        const auto now = manager->identity(finalMovie);
        replaces = replacement.replacesExisting && replacement.agreedTarget && now == replacement.agreedTarget;
        if (!replaces) {
            const std::string free = ScreenRecordingFileNaming::availableURL(finalMovie, taken);
            if (taken(free)) throwNoFreeName(finalMovie);
            finalMovie = free;
            working = working.retargetingMain(finalMovie);
        }
    }

    persist(Stage::committingMain);
    if (replaces)
        manager->replaceItem(finalMovie, temporaryMovie);
    else
        manager->moveItem(temporaryMovie, finalMovie);
    persist(Stage::mainCommitted);

    if (!request.microphone.isEnabled()) return {working, finalMovie, std::nullopt};

    const std::string temporaryMicrophone = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone);
    if (!includesMicrophone) {
        // An unusable microphone file is only litter now: losing it never fails the commit.
        try {
            manager->removeItem(temporaryMicrophone);
        } catch (const std::exception&) {
        }
        return {working, finalMovie, std::nullopt};
    }
    if (!manager->fileExists(temporaryMicrophone)) return {working, finalMovie, std::nullopt};

    // Named after the requested movie, not the free name it may have landed at; an existing
    // microphone file is never replaced, whatever the session allows for the movie.
    const std::string target = request.microphoneURL();
    const std::string finalMicrophone = ScreenRecordingFileNaming::availableURL(target, taken);
    if (taken(finalMicrophone)) throwNoFreeName(target);
    working = working.retargetingMicrophone(finalMicrophone);
    persist(Stage::committingMicrophone);
    manager->moveItem(temporaryMicrophone, finalMicrophone);
    persist(Stage::allCommitted);
    return {working, finalMovie, finalMicrophone};
}

}  // namespace tavlen
