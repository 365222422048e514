#pragma once
// The grid of transition cards, in three groups (Basic, Push, Wipe), from which one seam's
// transition is chosen. It shows the seam's current kind as selected, asks its host which
// kinds may be picked, loads one picture of each side of the seam off the main thread and
// hands a click to the host. Shown in the transition library panel and the picker button.

#include "model/timeline/EditClip.h"
#include "Tavlen/editor/transitions/TransitionCard.h"
#include "Tavlen/editor/widgets/PickerGrid.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace tavlen {

class ClipThumbnailCache;

enum class TransitionGroup { basic, push, wipe };

struct TransitionGroups {
    static constexpr std::array<TransitionGroup, 3> all{TransitionGroup::basic, TransitionGroup::push,
                                                         TransitionGroup::wipe};
    static const char* title(TransitionGroup group);
    static std::vector<ClipTransition> kinds(TransitionGroup group);
};

class TransitionPickerGrid : public PickerGrid {
    Q_OBJECT
public:
    // Adaptive columns: cells 76 to 120 points wide, 8 apart.
    static constexpr int kMinimumCell = 76;
    static constexpr int kMaximumCell = 120;
    static constexpr int kSpacing = 8;

    explicit TransitionPickerGrid(bool scrolls, QWidget* parent = nullptr, ClipThumbnailCache* pictures = nullptr);
    ~TransitionPickerGrid() override;

    void setSelection(std::optional<ClipTransition> selection);
    // A change of either clip's id loads the two pictures again; the same two clips keep them.
    void setClips(const std::optional<EditClip>& outgoing, const std::optional<EditClip>& incoming);
    void setOnPick(std::function<void(ClipTransition)> onPick) { onPick_ = std::move(onPick); }
    void setIsEnabled(std::function<bool(ClipTransition)> isEnabled);
    // Asks `isEnabled` again for every card.
    void refreshEnabled();
    void retranslate();

    TransitionCard* card(ClipTransition kind) const;
    const std::vector<TransitionCard*>& cards() const { return cards_; }
    // "<outgoing id>|<incoming id>", "-" for a missing clip.
    const std::string& pictureKey() const { return key_; }
    TransitionCard::Picture tailFrame() const { return tail_; }
    TransitionCard::Picture headFrame() const { return head_; }

    // The picture standing for one end of a clip, or a null image.
    static QImage edgeImage(const EditClip& clip, bool atEnd, ClipThumbnailCache& cache);

signals:
    // Both pictures of the current pair were stored.
    void picturesLoaded();

private:
    void loadPictures();

    ClipThumbnailCache* pictures_;
    std::vector<TransitionCard*> cards_;
    std::vector<QLabel*> titles_;
    std::optional<ClipTransition> selection_;
    std::optional<EditClip> outgoing_, incoming_;
    std::function<void(ClipTransition)> onPick_;
    std::function<bool(ClipTransition)> isEnabled_;
    std::string key_;
    TransitionCard::Picture tail_, head_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace tavlen
