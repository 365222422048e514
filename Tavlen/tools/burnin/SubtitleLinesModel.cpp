#include "Tavlen/tools/burnin/SubtitleLinesModel.h"

#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

namespace {

// Past this many separate runs of added or removed rows the table starts over: each run moves
// the rows after it once.
constexpr std::size_t kMaxRuns = 64;

bool sameTime(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The first and one-past-last positions of each run of true values.
std::vector<std::pair<std::size_t, std::size_t>> runsOf(const std::vector<bool>& marks) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < marks.size();) {
        if (!marks[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < marks.size() && marks[j]) ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    return runs;
}

}  // namespace

SubtitleLinesModel::Line SubtitleLinesModel::lineOf(const SubtitleCue& cue) {
    return {cue.id, cue.index, cue.start, cue.end, cue.text};
}

bool SubtitleLinesModel::shows(const Line& line, const SubtitleCue& cue) {
    return line.id == cue.id && line.index == cue.index && sameTime(line.start, cue.start) &&
           sameTime(line.end, cue.end) && line.text == cue.text;
}

void SubtitleLinesModel::reload() {
    static const std::vector<SubtitleCue> none;
    const SubtitleDocumentModel* doc = document_ ? document_() : nullptr;
    const std::vector<SubtitleCue>& cues = doc ? doc->cues : none;
    // A keystroke in a cell changes that cell alone: the other rows need no second look.
    if (writing_ && cues.size() == lines_.size() && *writing_ < cues.size() &&
        cues[*writing_].id == lines_[*writing_].id) {
        emitChangedRuns(cues, *writing_, *writing_ + 1);
        return;
    }
    if (alignRows(cues)) {
        emitChangedRuns(cues, 0, cues.size());
        return;
    }
    beginResetModel();
    lines_.clear();
    lines_.reserve(cues.size());
    for (const SubtitleCue& c : cues) lines_.push_back(lineOf(c));
    indexRows(0);
    endResetModel();
}

bool SubtitleLinesModel::alignRows(const std::vector<SubtitleCue>& cues) {
    const std::size_t n = lines_.size(), m = cues.size();
    // Another document, or the first or last lines: the table starts over.
    if (n == 0 || m == 0) return n == m;
    if (n == m) {
        for (std::size_t i = 0; i < n; ++i)
            if (lines_[i].id != cues[i].id) return false;
        return true;
    }
    if (n > m) {
        // The cues must be the rows with some taken out.
        std::vector<bool> gone(n);
        std::size_t j = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (j < m && lines_[i].id == cues[j].id) ++j;
            else gone[i] = true;
        }
        if (j != m || runsOf(gone).size() > kMaxRuns) return false;
        removeRows(gone);
    } else {
        // The rows must be the cues with some taken out.
        std::vector<bool> added(m);
        std::size_t i = 0;
        for (std::size_t j = 0; j < m; ++j) {
            if (i < n && cues[j].id == lines_[i].id) ++i;
            else added[j] = true;
        }
        if (i != n || runsOf(added).size() > kMaxRuns) return false;
        insertRows(cues, added);
    }
    return true;
}

void SubtitleLinesModel::removeRows(const std::vector<bool>& gone) {
    const auto runs = runsOf(gone);
    for (std::size_t i = 0; i < gone.size(); ++i)
        if (gone[i]) rows_.erase(lines_[i].id);
    // From the last run back, so that the rows of the earlier runs keep their numbers.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, static_cast<int>(it->first), static_cast<int>(it->second) - 1);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(it->first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(it->second));
        endRemoveRows();
    }
    indexRows(runs.front().first);
}

void SubtitleLinesModel::insertRows(const std::vector<SubtitleCue>& cues, const std::vector<bool>& added) {
    const auto runs = runsOf(added);
    // In document order: the rows before each run are in place when it goes in.
    for (const auto& [first, last] : runs) {
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(last) - 1);
        std::vector<Line> fresh;
        fresh.reserve(last - first);
        for (std::size_t j = first; j < last; ++j) fresh.push_back(lineOf(cues[j]));
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
        endInsertRows();
    }
    indexRows(runs.front().first);
}

void SubtitleLinesModel::indexRows(std::size_t from) {
    if (from == 0) {
        rows_.clear();
        rows_.reserve(lines_.size());
    }
    // From the bottom up: of the rows from `from` on, an id on two of them (which no document
    // should hold) keeps the upper one, as a search from the top would find.
    for (std::size_t i = lines_.size(); i-- > from;) rows_.insert_or_assign(lines_[i].id, static_cast<int>(i));
}

void SubtitleLinesModel::emitChangedRuns(const std::vector<SubtitleCue>& cues, std::size_t from, std::size_t to) {
    // One signal per run of neighbouring changed rows, over the columns that changed in it.
    std::optional<int> first;
    int last = 0, left = text, right = number;
    const auto flush = [&] {
        if (first) emit dataChanged(index(*first, left), index(last, right));
        first.reset();
        left = text;
        right = number;
    };
    for (std::size_t i = from; i < to; ++i) {
        Line& line = lines_[i];
        const SubtitleCue& cue = cues[i];
        if (shows(line, cue)) {
            flush();
            continue;
        }
        const int row = static_cast<int>(i);
        const bool changed[] = {line.index != cue.index, !sameTime(line.start, cue.start),
                                !sameTime(line.end, cue.end), line.text != cue.text};
        for (int c = number; c <= text; ++c)
            if (changed[c]) {
                left = std::min(left, c);
                right = std::max(right, c);
            }
        if (!first) first = row;
        last = row;
        line = lineOf(cue);
    }
    flush();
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
    const auto it = rows_.find(id);
    if (it == rows_.end()) return std::nullopt;
    return it->second;
}

std::optional<platform::Uuid> SubtitleLinesModel::idAt(int row) const {
    if (row < 0 || row >= static_cast<int>(lines_.size())) return std::nullopt;
    return lines_[static_cast<std::size_t>(row)].id;
}

int SubtitleLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int SubtitleLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant SubtitleLinesModel::data(const QModelIndex& index, int role) const {
    ++cellReads_;
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(lines_.size())) return {};
    const Line* cue = &lines_[static_cast<std::size_t>(index.row())];
    const platform::Uuid* id = &cue->id;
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
    case Qt::ToolTipRole:
        // Rows are two lines high: the whole of a longer text on hover.
        if (column == text && !cue->text.empty()) return QString::fromStdString(cue->text);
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
    const auto row = static_cast<std::size_t>(index.row());
    // The reloads that the edit sets off run inside this call.
    writing_ = row;
    struct Done {
        std::optional<std::size_t>& writing;
        ~Done() { writing.reset(); }
    } done{writing_};
    edit_([&](SubtitleDocumentModel& doc) {
        // The row is the cue's position unless the document moved on without a reload.
        SubtitleCue* cue = row < doc.cues.size() && doc.cues[row].id == *id ? &doc.cues[row] : nullptr;
        if (!cue) {
            writing_.reset();  // then the reload compares every row
            for (SubtitleCue& c : doc.cues)
                if (c.id == *id) {
                    cue = &c;
                    break;
                }
        }
        if (!cue) return;
        if (column == start) cue->start = value.toDouble();
        else if (column == end) cue->end = value.toDouble();
        else cue->text = value.toString().toStdString();
    });
    return true;
}

}  // namespace tavlen
