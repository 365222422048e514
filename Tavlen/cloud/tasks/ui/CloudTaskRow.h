#pragma once
// The one layout of a cloud task in the task list: the media icon, the title with the task's
// status beside it, the model and credits line with the details button, the task's problem and
// the details box the user opens and closes. The two row kinds (a generation's media status, an
// upscale job) give it their fields, status content and details content; it keeps no state of
// its own but whether the details box is open.
#include "Tavlen/cloud/tasks/CloudTaskMediaKind.h"

#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

class QBoxLayout;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tavlen {

class ElidedLabel;
class CloudTaskProblemLabel;

class CloudTaskRow : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::string title;
        std::string model;  // the model or tier that does the work
        CloudTaskMediaKind mediaKind = CloudTaskMediaKind::video;
        std::optional<double> credits;  // a quote, an estimate or a charge
        std::optional<std::string> issue;
        bool operator==(const Fields&) const = default;
    };

    explicit CloudTaskRow(QWidget* parent = nullptr);

    // The media-type word in the interface language ("Video", …) and the symbol of a kind.
    static std::string mediaWord(CloudTaskMediaKind kind);
    static std::string_view mediaSymbol(CloudTaskMediaKind kind);
    // The model line's credits text: the amount when it is a usable number ("Estimated … credits"
    // beside an issue), "Quote pending" without one, nothing without one beside an issue.
    static std::optional<std::string> creditsText(std::optional<double> credits, bool hasIssue);

    bool showsDetails() const { return showsDetails_; }
    // The details button's action: opens or closes the box.
    void toggleDetails();

    // What a test reads.
    const Fields& fields() const { return fields_; }
    QToolButton* detailsButton() const { return detailsButton_; }
    QWidget* detailsBox() const;
    QWidget* statusContent() const { return status_; }
    QLabel* creditsLabel() const { return credits_; }
    QLabel* problemLabel() const;
    QLabel* dot() const { return dot_; }
    bool showsAttentionDot() const { return fields_.issue.has_value(); }
    QString problemText() const;

protected:
    // The row kind's part, asked at every drawing: the fields, the status content (kept on one
    // line beside the title) and the details content below the media-type line (null for none).
    virtual Fields currentFields() const = 0;
    virtual QWidget* makeStatus(QWidget* parent) = 0;
    virtual QWidget* makeDetails(QWidget* parent) = 0;
    // Draws the row again from the task; the row kinds call it when their task announces a change.
    void redraw();
    void changeEvent(QEvent* event) override;

private:
    void redrawDetails();

    Fields fields_;
    bool showsDetails_ = false;
    bool drawn_ = false;  // the row kind has drawn it once (its part is there to ask)
    QWidget* iconTile_;
    ElidedLabel* title_;
    QLabel* dot_;
    QBoxLayout* statusLine_;
    QWidget* status_ = nullptr;
    ElidedLabel* model_;
    QLabel* credits_;
    QToolButton* detailsButton_;
    CloudTaskProblemLabel* problem_;
    QFrame* detailsBox_;
    QVBoxLayout* detailsColumn_;
    QLabel* mediaTypeValue_;
    QLabel* mediaTypeLabel_;
    QWidget* details_ = nullptr;
};

}  // namespace tavlen
