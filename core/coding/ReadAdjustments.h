#pragma once
// The saved numbers that reading put right: a time past 100 hours, a length of 0 or less, a
// rotation past a turn, an opacity past 1, a frame side past what a frame can be. While a
// ReadAdjustments lives, the field tables read on its thread note each such number with the
// place it stood in the saved record ("textOverlays[0].duration"), so that opening a damaged
// file says what it changed instead of changing it in silence.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::coding {

struct ReadAdjustment {
    std::string place;  // the record's keys and indexes from the top, "mainClips[1].opacity"
    double saved = 0;   // as the file held it (infinite when it held a number past a double)
    double read = 0;    // what it is now
};

class ReadAdjustments {
public:
    ReadAdjustments();
    ~ReadAdjustments();
    ReadAdjustments(const ReadAdjustments&) = delete;
    ReadAdjustments& operator=(const ReadAdjustments&) = delete;

    const std::vector<ReadAdjustment>& list() const { return list_; }

    // Whether a ReadAdjustments collects on this thread.
    static bool collecting();
    // Notes that the number under `key` of the record being read was saved as `saved` and now
    // reads as `read`; nothing when no one collects or the two are equal.
    static void note(std::string_view key, double saved, double read);

    // One step into a nested record or list element while it is read: the place noted numbers
    // are named by. Free when no one collects.
    class Step {
    public:
        explicit Step(std::string_view key);
        Step(std::string_view key, std::size_t index);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        ReadAdjustments* owner_;
    };

private:
    std::vector<ReadAdjustment> list_;
    std::vector<std::string> steps_;
    ReadAdjustments* outer_;
};

}  // namespace tavlen::coding
