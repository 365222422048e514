/*
 * Moves timeline items between a payload and the system clipboard, as bytes under one MIME type.
 * Writing encodes, saves what is there, replaces it and reads the result back; reading checks for
 * the type before it decodes. With no clipboard at all, writing fails and reading gives an empty
 * result.
 */
#include "Tavlen/editor/timelineview/TimelineClipboard.h"

#include "core/media/FileURL.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace tavlen {

namespace {
const QString& mimeType() {
    static const QString type = QString::fromLatin1(TimelineClipboardPayload::pasteboardType);
    return type;
}

// A copy of what the clipboard holds, to put back after a write it refused.
std::unique_ptr<QMimeData> snapshot(const QMimeData* current) {
    if (!current) return nullptr;
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : current->formats()) copy->setData(format, current->data(format));
    return copy;
}
}  // namespace

TimelineClipboard::TimelineClipboard(QClipboard* clipboard)
    : clipboard_(clipboard ? clipboard : QGuiApplication::clipboard()) {}

bool TimelineClipboard::write(const TimelineClipboardPayload& payload) {
    const auto text = payload.encoded();
    if (!text || !clipboard_) return false;
    const QByteArray bytes(text->data(), static_cast<qsizetype>(text->size()));
    // Taken before setMimeData, since the clipboard may delete its old data object once that is
    // replaced.
    auto previous = snapshot(clipboard_->mimeData());
    auto* data = new QMimeData;  // the clipboard takes ownership
    data->setData(mimeType(), bytes);
    clipboard_->setMimeData(data);
    // setMimeData returns nothing, so reading the bytes back and comparing them is the only way to
    // learn whether the write took.
    const QMimeData* now = clipboard_->mimeData();
    if (now && now->data(mimeType()) == bytes) return true;
    if (previous) clipboard_->setMimeData(previous.release());
    return false;
}

bool TimelineClipboard::hasPayload() const {
    const QMimeData* data = clipboard_ ? clipboard_->mimeData() : nullptr;
    return data && data->hasFormat(mimeType());
}

TimelineClipboardPayload::Decoded TimelineClipboard::read() const {
    const QMimeData* data = clipboard_ ? clipboard_->mimeData() : nullptr;
    if (!data || !data->hasFormat(mimeType())) return {};
    const QByteArray bytes = data->data(mimeType());
    // The string view borrows from `bytes`, so that array has to stay alive until decode returns.
    return TimelineClipboardPayload::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                            [](std::string_view url) { return FileURL::toPath(url).has_value(); });
}

}  // namespace tavlen
