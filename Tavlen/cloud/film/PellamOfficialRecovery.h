#pragma once
// The live holder of one paid operation's receipt, shared by every part of the operation, and
// the operations that write it: create, record saved files, record a rejection, save. They are
// called on the main thread; their file work runs on the media-read analysis queue and each
// hands its outcome back to the main thread. The saves of one holder reach the disk in call
// order, each with the receipt as it was when it was called.
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class PellamOfficialRecovery {
public:
    PellamOfficialRecovery(std::filesystem::path file, PellamOfficialReceipt value)
        : file(std::move(file)), value(std::move(value)) {}

    std::filesystem::path file;
    PellamOfficialReceipt value;
    // Absent until a rejection was recorded; then whether that record reached the file.
    std::optional<bool> rejectionEvidenceSaved;
    // The latest save; every new save starts once it has ended, whatever its outcome.
    std::shared_future<void> saving;
};

// A null error is success.
using PellamReceiptDone = std::function<void(std::exception_ptr)>;

struct PellamOfficialReceiptHolder {
    // Writes the receipt of a new operation (alreadyExists when its key has one) and hands the
    // new holder, or the error, to `done`.
    static void create(const PellamOfficialReceipt& receipt,
                       std::function<void(std::shared_ptr<PellamOfficialRecovery>, std::exception_ptr)> done);
    // Records the saved output file (and the original kept beside it) off the main thread, then
    // saves. A failure to
    // record leaves the holder as it was; a failed save keeps the newer value.
    // The files are file URLs, as the receipt records them.
    static void update(const std::string& savedFile, const std::optional<std::string>& original,
                       std::shared_ptr<PellamOfficialRecovery> holder, PellamReceiptDone done);
    // Records that the submission was not admitted, then saves; rejectionEvidenceSaved tells
    // whether that reached the disk.
    static void recordRejection(const std::string& rejection, std::shared_ptr<PellamOfficialRecovery> holder,
                                PellamReceiptDone done);
    // Writes the holder's receipt as it is now over the stored one, after every earlier save.
    static void save(std::shared_ptr<PellamOfficialRecovery> holder, PellamReceiptDone done);
};

}  // namespace tavlen
