#pragma once
// The sheet in which the user upscales one clip on the cloud service: what to upscale, the
// target resolution and the model, each model's price, time and output size, the file it will
// save, the day's spend, and the button that starts the job. It prices nothing itself and
// sends nothing: Upscale hands a job to the application's job list and closes the sheet. Main
// thread.
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"
#include "Tavlen/cloud/upscale/UpscaleValues.h"
#include "Tavlen/cloud/upscale/UpscaleOffers.h"

#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlen {

class PellamSpendStore;
class UpscaleJob;
class UpscaleJobList;
class UpscaleModelRow;
class UpscaleRangeOption;
class VideoEditProject;

class UpscalePanel final : public QDialog {
    Q_OBJECT
public:
    using Clock = std::chrono::system_clock;

    struct Setup {
        UpscalePanelModel model;
        UpscaleRangeChoice choice = UpscaleRangeChoice::thisClip;
        UpscaleTarget target = UpscaleTarget::p1080;
        std::optional<std::string> tierID;  // none: the preferred tier once the models are known
        std::string projectShortID;         // "p1", for the job's owner
        // None: offers on the standard client, made with the sheet.
        std::unique_ptr<UpscaleOffers> offers;
        // The day the spend is counted on; the system clock when unset.
        std::function<Clock::time_point()> now;

        // The opener's start: the longest use when another clip's is longer, else this clip; the
        // default target; no tier chosen.
        static Setup opening(UpscalePanelModel model, std::string projectShortID);
    };

    // `project`, `jobs` and `spend` outlive the sheet.
    UpscalePanel(VideoEditProject& project, UpscaleJobList& jobs, PellamSpendStore& spend, Setup setup,
                 QWidget* parent = nullptr);
    ~UpscalePanel() override;

    static constexpr int sheetWidth = 720;

    // Asks the offers for the models once (the first showing does it too).
    void load();

    const UpscalePanelModel& model() const { return setup_.model; }
    UpscaleOffers& offers() { return *setup_.offers; }
    UpscaleRangeChoice choice() const { return setup_.choice; }
    UpscaleTarget target() const { return setup_.target; }
    const std::optional<std::string>& tierID() const { return setup_.tierID; }
    // Changing the choice or the target asks for the rows' prices; changing the tier does not.
    void setChoice(UpscaleRangeChoice choice);
    void setTarget(UpscaleTarget target);
    // Ignored for a refused row, as a click is.
    void chooseTier(const std::string& tierID);

    // Derived on every redraw.
    std::vector<UpscaleTierRow> rows() const;
    std::optional<UpscaleTierRow> selectedRow() const;
    std::optional<PellamQuote> readyQuote(const UpscaleTierRow& row) const;
    double length() const;
    double spentToday() const;
    double price() const;
    bool overBudget() const;
    bool canUpscale() const;

    // The Upscale button: a panel job added to the list (which starts it), then the sheet closes.
    // None when the button is disabled.
    std::shared_ptr<UpscaleJob> startUpscale();

    // For tests and screenshots.
    QPushButton* upscaleButton() const { return upscale_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* headerLine() const { return header_; }
    // Only while another clip uses a longer stretch of the file.
    QLabel* alsoUsedLine() const { return alsoUsed_; }
    QLabel* canvasRemark() const { return canvasRemark_; }
    QLabel* lengthLine() const { return lengthLine_; }
    QLabel* loadingLine() const { return loading_; }
    QLabel* failureLine() const { return failure_; }
    QLabel* limitLine() const { return limit_; }
    QLabel* fileLine() const { return file_; }
    QLabel* spentLine() const { return spent_; }
    const std::vector<UpscaleRangeOption*>& rangeOptions() const { return options_; }
    const std::vector<UpscaleModelRow*>& modelRows() const { return modelRows_; }
    QPushButton* targetButton(UpscaleTarget target) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void catalogArrived();
    void buildRangeOptions(QVBoxLayout* section);
    void buildModelRows();
    void requestQuotes();
    void refresh();
    Clock::time_point now() const;

    VideoEditProject& project_;
    UpscaleJobList& jobs_;
    PellamSpendStore& spend_;
    Setup setup_;
    std::vector<UpscaleRangeChoice> optionChoices_;
    std::vector<UpscaleRangeOption*> options_;
    std::vector<UpscaleModelRow*> modelRows_;
    QLabel* header_ = nullptr;
    QLabel* alsoUsed_ = nullptr;
    QLabel* limit_ = nullptr;
    QButtonGroup* targets_ = nullptr;
    QLabel* canvasRemark_ = nullptr;
    QLabel* lengthLine_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    QLabel* loading_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* spent_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* upscale_ = nullptr;
};

}  // namespace tavlen
