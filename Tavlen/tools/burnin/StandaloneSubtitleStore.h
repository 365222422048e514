#pragma once
// The one subtitle file that the Burn In tool edits on its own, without a video: where it is,
// its parsed document, whether that holds edits not written back, and a notice for the user.
// Files are read off the main thread (at most the subtitle size limit); the store never writes
// files. Main thread only.
#include "core/subtitles/SubtitleDocumentModel.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

// The extensions, without dots, that the open panels for subtitle files offer, in the order
// plain text, SRT, WebVTT, ASS, SSA.
const std::vector<std::string>& subtitleFileTypes();
// The single extension of one format, for an export's save panel.
std::string subtitleFileType(SubtitleFormat format);

class StandaloneSubtitleStore : public QObject {
    Q_OBJECT
public:
    explicit StandaloneSubtitleStore(QObject* parent = nullptr);
    static StandaloneSubtitleStore& shared();

    const std::optional<std::filesystem::path>& url() const { return url_; }
    const std::optional<SubtitleDocumentModel>& document() const { return document_; }
    bool hasUnsavedEdits() const { return hasUnsavedEdits_; }
    const std::optional<std::string>& notice() const { return notice_; }
    // A read is under way.
    bool isOpening() const { return opening_ > 0; }

    // Opens the file in place of what is open. A different file is refused while the open one
    // has unsaved edits; the same file again first asks (discardQuestion) before its edits go.
    void open(const std::filesystem::path& url);
    void close();

    // An edit: the document becomes `document` and counts as unsaved.
    void edit(SubtitleDocumentModel document);
    // An edit made to the open document where it is, without copying it; nothing without one.
    void edit(const std::function<void(SubtitleDocumentModel&)>& change);
    void setDocument(std::optional<SubtitleDocumentModel> document);
    void setHasUnsavedEdits(bool unsaved);
    void setNotice(std::optional<std::string> notice);

    // Asked with the file's name before unsaved edits are dropped by opening it again; true
    // drops them. Without a question the edits stay and the notice says why.
    void setDiscardQuestion(std::function<bool(const std::string& fileName)> ask) { ask_ = std::move(ask); }

signals:
    void urlChanged();
    void documentChanged();
    void hasUnsavedEditsChanged();
    void noticeChanged();
    void isOpeningChanged();

private:
    void setURL(std::optional<std::filesystem::path> url);

    std::optional<std::filesystem::path> url_;
    std::optional<SubtitleDocumentModel> document_;
    bool hasUnsavedEdits_ = false;
    std::optional<std::string> notice_;
    std::function<bool(const std::string&)> ask_;
    std::uint64_t generation_ = 0;
    int opening_ = 0;
};

}  // namespace tavlen
