/*
 * Holds one subtitle document with its path, unsaved flag and notice, and guards edits when
 * another file is opened. Opening checks for unsaved edits, reads asynchronously, then checks
 * again before replacing the state. A generation number, raised by each accepted open and by
 * closing, tells a finished read whether it still counts.
 */
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"

#include "Tavlen/editor/import/SubtitleFileRead.h"
#include "model/project/Localized.h"

namespace fs = std::filesystem;

namespace tavlen {

const std::vector<std::string>& subtitleFileTypes() {
    // Plain text, SRT, WebVTT, ASS, SSA: the formats in their order.
    static const std::vector<std::string> types = [] {
        std::vector<std::string> list;
        for (SubtitleFormat f : SubtitleFormats::allCases) list.push_back(subtitleFileType(f));
        return list;
    }();
    return types;
}

std::string subtitleFileType(SubtitleFormat format) { return std::string(fileExtension(format)); }

StandaloneSubtitleStore::StandaloneSubtitleStore(QObject* parent) : QObject(parent) {}

StandaloneSubtitleStore& StandaloneSubtitleStore::shared() {
    // Never deleted, so its destructor does not run during static destruction at exit.
    static StandaloneSubtitleStore* store = new StandaloneSubtitleStore;
    return *store;
}

void StandaloneSubtitleStore::open(const fs::path& url) {
    // The path can be missing even with unsaved edits, because a document can be set by an edit
    // without any file; "?" then stands for the name.
    const std::string name = url_ ? url_->filename().string() : std::string("?");
    if (hasUnsavedEdits_ && url_ != url) {
        setNotice(localizedFormat("Save or close %@ before opening another subtitle file.", name));
        return;
    }
    // Reached with unsaved edits only when the same file is opened again; without a question set,
    // the answer counts as no.
    if (hasUnsavedEdits_ && !(ask_ && ask_(name))) {
        setNotice(localizedFormat("%@ has unsaved changes: save or close it before opening it again.", name));
        return;
    }
    const std::uint64_t generation = ++generation_;
    // Reads may overlap, so they are counted and the signal marks only the steps from 0 to 1 and
    // back.
    ++opening_;
    if (opening_ == 1) emit isOpeningChanged();
    readSubtitleFileAsync(url, this, [this, url, generation](SubtitleRead read) {
        // Counted down before the generation check, or an outdated read would leave the store
        // opening for good. If A is generation 1 and B is 2, A's result only lowers the count.
        --opening_;
        if (opening_ == 0) emit isOpeningChanged();
        // A later open or a close has taken the store's place meanwhile.
        if (generation != generation_) return;
        if (!read.document) {
            // A failed read changes only the notice; the open document, path and edits stay.
            setNotice(read.failure);
            return;
        }
        // Edits made to another file while this one was read are not dropped.
        if (hasUnsavedEdits_ && url_ != url) {
            const std::string open = url_ ? url_->filename().string() : std::string("?");
            setNotice(localizedFormat("Save or close %@ before opening another subtitle file.", open));
            return;
        }
        setDocument(std::move(read.document));
        setURL(url);
        setHasUnsavedEdits(false);
        setNotice(std::nullopt);
    });
}

void StandaloneSubtitleStore::close() {
    ++generation_;
    setURL(std::nullopt);
    setDocument(std::nullopt);
    setHasUnsavedEdits(false);
    setNotice(std::nullopt);
}

void StandaloneSubtitleStore::edit(SubtitleDocumentModel document) {
    setDocument(std::move(document));
    setHasUnsavedEdits(true);
}

void StandaloneSubtitleStore::edit(const std::function<void(SubtitleDocumentModel&)>& change) {
    // The change works on the stored document itself, so it must not close or replace it while
    // running.
    if (!document_) return;
    change(*document_);
    emit documentChanged();
    setHasUnsavedEdits(true);
}

void StandaloneSubtitleStore::setURL(std::optional<fs::path> url) {
    if (url_ == url) return;
    url_ = std::move(url);
    emit urlChanged();
}

void StandaloneSubtitleStore::setDocument(std::optional<SubtitleDocumentModel> document) {
    // Emits on every call, without comparing documents, and leaves the unsaved flag to the caller.
    document_ = std::move(document);
    emit documentChanged();
}

void StandaloneSubtitleStore::setHasUnsavedEdits(bool unsaved) {
    if (hasUnsavedEdits_ == unsaved) return;
    hasUnsavedEdits_ = unsaved;
    emit hasUnsavedEditsChanged();
}

void StandaloneSubtitleStore::setNotice(std::optional<std::string> notice) {
    if (notice_ == notice) return;
    notice_ = std::move(notice);
    emit noticeChanged();
}

}  // namespace tavlen
