#pragma once
// The cost line of an upscale job in the compare window: the credits charged once the job is
// done (the quoted price before), and where the result also is. Follows the job's changes.
#include <QLabel>

#include <memory>
#include <string>

namespace tavlen {

class UpscaleJob;
class UpscaleJobList;

class UpscaleCostLine : public QLabel {
    Q_OBJECT
public:
    UpscaleCostLine(std::shared_ptr<UpscaleJob> job, UpscaleJobList* jobs, QWidget* parent = nullptr);

    // "%@ Pellam credits · also in your Pellam library · the original file stays where it is".
    static std::string text(const UpscaleJob& job);
    void refresh();

private:
    std::shared_ptr<UpscaleJob> job_;
};

}  // namespace tavlen
