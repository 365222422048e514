#pragma once
// The modal question asked before unsaved work is closed, behind an interface so the
// document logic runs without a window in tests. The application uses QtSaveQuestion.
#include <string>
#include <vector>

namespace tavlen {

class SaveQuestion {
public:
    virtual ~SaveQuestion() = default;
    // Shows the question and gives the index of the button chosen, or -1 when it was
    // dismissed without one.
    virtual int ask(const std::string& message, const std::string& informativeText,
                    const std::vector<std::string>& buttons) = 0;
};

}  // namespace tavlen
