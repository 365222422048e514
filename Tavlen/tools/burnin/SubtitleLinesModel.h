#pragma once
// The lines of the subtitle edit panel's table: number, start, end and text of each cue of the
// shown document, the spoken line drawn with the current-line highlight. Edits go through the
// panel's edit function, which changes the queue job's document or the stand-alone one.
// A film holds tens of thousands of lines: the model keeps its own copy of the shown fields
// with an index by cue id, so a cell and a row are found in constant time, and a reload tells
// the views only about the rows that differ.
#include "core/subtitles/SubtitleDocumentModel.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QPalette>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

    // Reads the document again. Changed lines are signalled one run of rows at a time; lines
    // added or taken out are inserted or removed where they are; only a reordering starts the
    // table over.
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

    // How many cells the views have read: what a change costs them.
    std::uint64_t cellReads() const { return cellReads_; }

private:
    // What a row shows of its cue.
    struct Line {
        platform::Uuid id;
        std::int64_t index = 0;
        double start = 0;
        double end = 0;
        std::string text;
    };
    static Line lineOf(const SubtitleCue& cue);
    // Whether the row shows the cue as it is now (a time that is not a number equals itself).
    static bool shows(const Line& line, const SubtitleCue& cue);
    // Brings the rows' ids to the cues' ids by removals or insertions alone; false when that
    // cannot be done.
    bool alignRows(const std::vector<SubtitleCue>& cues);
    void removeRows(const std::vector<bool>& gone);
    void insertRows(const std::vector<SubtitleCue>& cues, const std::vector<bool>& added);
    void indexRows(std::size_t from);
    // Compares the rows from..to (one past the last) with their cues and signals the changes.
    void emitChangedRuns(const std::vector<SubtitleCue>& cues, std::size_t from, std::size_t to);

    DocumentSource document_;
    Edit edit_;
    std::vector<Line> lines_;
    std::unordered_map<platform::Uuid, int> rows_;
    std::optional<platform::Uuid> current_;
    // The row this model's own write is changing, while the edit runs.
    std::optional<std::size_t> writing_;
    mutable std::uint64_t cellReads_ = 0;
};

}  // namespace tavlen
