// File name order: names sorted the way a file manager lists them.
#pragma once
#include <memory>
#include <string_view>

namespace tavlen {

// Case- and width-insensitive, runs of digits compared by their value, by the rules of the
// user's locale (the neutral English rules under the C locale, which would compare code points).
// One instance is used by one thread at a time.
class FileNameOrder {
public:
    FileNameOrder();
    ~FileNameOrder();
    FileNameOrder(const FileNameOrder&) = delete;
    FileNameOrder& operator=(const FileNameOrder&) = delete;

    // Below 0, 0 or above 0; names that differ only in case or width compare as the same.
    int compare(std::string_view a, std::string_view b) const;
    // A comes first; names the same but for case or width still get one fixed order.
    bool ascending(std::string_view a, std::string_view b) const;

private:
    struct Collators;
    std::unique_ptr<Collators> collators_;
};

}  // namespace tavlen
