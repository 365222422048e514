#include "Tavlen/tools/burnin/SubtitleLinesModel.h"

#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"

namespace tavlen {

QFont CurrentCueHighlight::font(QFont base) const {
    PerfCounters::countBody("CurrentCueHighlight");
    base.setWeight(isCurrent ? QFont::DemiBold : QFont::Normal);
    return base;
}

QColor CurrentCueHighlight::color(const QPalette& palette) const {
    return isCurrent ? palette.color(QPalette::Highlight) : palette.color(QPalette::Text);
}

SubtitleLinesModel::SubtitleLinesModel(DocumentSource document, Edit edit, QObject* parent)
    : QAbstractTableModel(parent), document_(std::move(document)), edit_(std::move(edit)) {
    reload();
}

void SubtitleLinesModel::reload() {
    std::vector<platform::Uuid> ids;
    if (const SubtitleDocumentModel* doc = document_ ? document_() : nullptr)
        for (const SubtitleCue& c : doc->cues) ids.push_back(c.id);
    if (ids == ids_) {
        if (!ids_.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(ids_.size()) - 1, text));
        return;
    }
    beginResetModel();
    ids_ = std::move(ids);
    endResetModel();
}

void SubtitleLinesModel::setCurrentCue(std::optional<platform::Uuid> id) {
    if (current_ == id) return;
    const std::optional<platform::Uuid> old = current_;
    current_ = id;
    for (const auto& changed : {old, id})
        if (changed)
            if (auto row = rowOf(*changed)) emit dataChanged(index(*row, 0), index(*row, text));
}

std::optional<int> SubtitleLinesModel::rowOf(const platform::Uuid& id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<platform::Uuid> SubtitleLinesModel::idAt(int row) const {
    if (row < 0 || row >= static_cast<int>(ids_.size())) return std::nullopt;
    return ids_[static_cast<std::size_t>(row)];
}

int SubtitleLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int SubtitleLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant SubtitleLinesModel::data(const QModelIndex& index, int role) const {
    const SubtitleDocumentModel* doc = document_ ? document_() : nullptr;
    if (!doc || !index.isValid()) return {};
    const auto id = idAt(index.row());
    if (!id) return {};
    const SubtitleCue* cue = nullptr;
    for (const SubtitleCue& c : doc->cues)
        if (c.id == *id) {
            cue = &c;
            break;
        }
    if (!cue) return {};
    const int column = index.column();
    const CurrentCueHighlight highlight{current_ == *id};
    switch (role) {
    case Qt::DisplayRole:
        if (column == number) return QString::number(cue->index);
        if (column == start) return TimecodeField::format(cue->start);
        if (column == end) return TimecodeField::format(cue->end);
        return QString::fromStdString(cue->text);
    case Qt::EditRole:
        if (column == start) return cue->start;
        if (column == end) return cue->end;
        if (column == text) return QString::fromStdString(cue->text);
        return {};
    case Qt::TextAlignmentRole:
        if (column == number) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (column == number || column == text) return highlight.font(QFont());
        if (column == start || column == end) {
            QFont f;
            f.setStyleHint(QFont::Monospace);
            f.setFamily("monospace");
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if ((column == number || column == text) && highlight.isCurrent) return highlight.color(QPalette());
        return {};
    default:
        return {};
    }
}

QVariant SubtitleLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case number: return QStringLiteral("#");
    case start: return uiText("Start");
    case end: return uiText("End");
    default: return uiText("Text");
    }
}

Qt::ItemFlags SubtitleLinesModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() != number) f |= Qt::ItemIsEditable;
    return f;
}

bool SubtitleLinesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !edit_) return false;
    const auto id = idAt(index.row());
    if (!id) return false;
    const int column = index.column();
    if (column == number) return false;
    edit_([&](SubtitleDocumentModel& doc) {
        for (SubtitleCue& c : doc.cues) {
            if (c.id != *id) continue;
            if (column == start) c.start = value.toDouble();
            else if (column == end) c.end = value.toDouble();
            else c.text = value.toString().toStdString();
            break;
        }
    });
    return true;
}

}  // namespace tavlen
