#pragma once
// The lines of the subtitle edit panel's table: number, start, end and text of each cue of the
// shown document, the spoken line drawn with the current-line highlight. Edits go through the
// panel's edit function, which changes the queue job's document or the stand-alone one.
#include "core/subtitles/SubtitleDocumentModel.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QPalette>

#include <functional>
#include <optional>

namespace tavlen {

// The cell look of the line being spoken: semibold in the accent colour; other lines keep the
// regular weight and the primary colour.
struct CurrentCueHighlight {
    bool isCurrent = false;
    QFont font(QFont base) const;
    QColor color(const QPalette& palette) const;
};

class SubtitleLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { number = 0, start = 1, end = 2, text = 3 };
    using DocumentSource = std::function<const SubtitleDocumentModel*()>;
    using Edit = std::function<void(const std::function<void(SubtitleDocumentModel&)>&)>;

    SubtitleLinesModel(DocumentSource document, Edit edit, QObject* parent = nullptr);

    // Reads the document again: the same lines in the same order refresh in place, anything
    // else starts the table over.
    void reload();
    void setCurrentCue(std::optional<platform::Uuid> id);
    const std::optional<platform::Uuid>& currentCue() const { return current_; }
    std::optional<int> rowOf(const platform::Uuid& id) const;
    std::optional<platform::Uuid> idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Every write is an edit, also one that leaves the value as it was.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    DocumentSource document_;
    Edit edit_;
    std::vector<platform::Uuid> ids_;
    std::optional<platform::Uuid> current_;
};

}  // namespace tavlen
