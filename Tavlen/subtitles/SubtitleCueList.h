#pragma once
// The scrolling list of the subtitle panel's rows. Rows are built only while they lie in or
// near the visible part and go when they scroll away, so a file of thousands of lines costs
// only the rows on screen. A row not built yet takes the height last measured for it, else the
// height of a row of one text line.
#include "platform/system/Uuid.h"

#include <QScrollArea>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

class QVariantAnimation;

namespace tavlen {

class VideoEditSubtitleCueRow;

class SubtitleCueList : public QScrollArea {
    Q_OBJECT
public:
    // Builds the row of entry `index` as a child of `parent`; refreshes a built one.
    using MakeRow = std::function<VideoEditSubtitleCueRow*(std::size_t index, QWidget* parent)>;
    using UpdateRow = std::function<void(VideoEditSubtitleCueRow& row, std::size_t index)>;

    static constexpr int kSpacing = 2;
    static constexpr int kPadding = 6;

    SubtitleCueList(MakeRow make, UpdateRow update, QWidget* parent = nullptr);
    ~SubtitleCueList() override;

    // The lines in list order; built rows of lines that stay are refreshed, not rebuilt.
    void setEntries(std::vector<platform::Uuid> ids);
    const std::vector<platform::Uuid>& entries() const { return ids_; }
    // Refreshes every built row from its entry.
    void refreshRows();
    // Scrolls so that the line's row stands in the middle (animated unless `animated` is off).
    void scrollToCentre(const platform::Uuid& id, bool animated = true);
    // The line the last scroll went to.
    const std::optional<platform::Uuid>& lastScrollTarget() const { return lastTarget_; }
    bool isScrolling() const;

    VideoEditSubtitleCueRow* row(const platform::Uuid& id) const;
    std::vector<VideoEditSubtitleCueRow*> builtRows() const;
    // The row's place in the content, in list coordinates; none for an unknown line.
    std::optional<QRect> rowRect(const platform::Uuid& id) const;
    // Every built row goes (the panel ends).
    void clearRows();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRows();
    int heightOf(const platform::Uuid& id) const;
    int oneLineHeight() const;

    MakeRow make_;
    UpdateRow update_;
    QWidget* content_ = nullptr;
    std::vector<platform::Uuid> ids_;
    std::unordered_map<platform::Uuid, std::size_t> index_;
    std::unordered_map<platform::Uuid, VideoEditSubtitleCueRow*> rows_;
    mutable std::unordered_map<platform::Uuid, int> heights_;
    mutable int oneLine_ = 0;
    std::vector<int> tops_;
    std::optional<platform::Uuid> lastTarget_;
    QVariantAnimation* animation_ = nullptr;
    bool layingOut_ = false;
    bool layoutAgain_ = false;
};

}  // namespace tavlen
