/*
 * Carries receipt changes between the main thread and the media-read queue. The queued work uses
 * copies captured at the call, and exceptions are caught there and travel back as an
 * exception_ptr. The holder's value changes in the main-thread steps, before the save that writes
 * it. Recording files or a rejection ends in a save, and saves are chained through the holder's
 * future.
 */
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"

#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"

namespace tavlen {

void PellamOfficialReceiptHolder::create(
    const PellamOfficialReceipt& receipt,
    std::function<void(std::shared_ptr<PellamOfficialRecovery>, std::exception_ptr)> done) {
    MediaRead::analysis().add([receipt, done = std::move(done)]() mutable {
        std::exception_ptr error;
        std::filesystem::path file;
        try {
            // Inside the try because finding the folder can fail too; that error then reaches done
            // like a failed write.
            file = PellamOfficialReceiptStore::fileURL(receipt.accountID, receipt.idempotencyKey);
            PellamOfficialReceiptStore::create(receipt, file);
        } catch (...) {
            error = std::current_exception();
        }
        MainThread::post([receipt, file, error, done = std::move(done)] {
            if (error) return done(nullptr, error);
            done(std::make_shared<PellamOfficialRecovery>(file, receipt), nullptr);
        });
    });
}

void PellamOfficialReceiptHolder::save(std::shared_ptr<PellamOfficialRecovery> holder, PellamReceiptDone done) {
    // A snapshot: later changes to the holder belong to later saves and cannot leak into this
    // write.
    const PellamOfficialReceipt value = holder->value;
    const std::filesystem::path file = holder->file;
    const std::shared_future<void> previous = holder->saving;
    // A promise can only be moved, so a shared pointer keeps the closure copyable.
    auto finished = std::make_shared<std::promise<void>>();
    holder->saving = finished->get_future().share();
    // The queue starts its operations in the order they were added, so the previous save has
    // started (or ended) by the time this one waits for it: the wait cannot block the queue.
    MediaRead::analysis().add([value, file, previous, finished, done = std::move(done)]() mutable {
        // The first save finds an invalid future and skips the wait. The order matters because
        // replace accepts only a successor of the stored receipt.
        if (previous.valid()) previous.wait();
        std::exception_ptr error;
        try {
            PellamOfficialReceiptStore::replace(file, value);
        } catch (...) {
            error = std::current_exception();
        }
        // A failed save ends the chain's step all the same: later saves are still attempted.
        finished->set_value();
        MainThread::post([error, done = std::move(done)] { done(error); });
    });
}

void PellamOfficialReceiptHolder::update(const std::string& savedFile, const std::optional<std::string>& original,
                                         std::shared_ptr<PellamOfficialRecovery> holder, PellamReceiptDone done) {
    PellamOfficialReceipt copy = holder->value;
    MediaRead::analysis().add([copy, savedFile, original, holder, done = std::move(done)]() mutable {
        std::exception_ptr error;
        try {
            // Reads the files' attributes and identities from disk, hence the queue. On a throw
            // the copy is dropped and the holder keeps its value.
            copy.recordSaved(savedFile, original);
        } catch (...) {
            error = std::current_exception();
        }
        MainThread::post([copy, error, holder, done = std::move(done)]() mutable {
            if (error) return done(error);
            holder->value = std::move(copy);
            save(holder, std::move(done));
        });
    });
}

void PellamOfficialReceiptHolder::recordRejection(const std::string& rejection,
                                                  std::shared_ptr<PellamOfficialRecovery> holder,
                                                  PellamReceiptDone done) {
    PellamOfficialReceipt copy = holder->value;
    copy.submissionRejection = rejection;
    try {
        // A refused change reports at once, before returning, with the holder and its
        // rejectionEvidenceSaved untouched.
        copy.checkSucceeds(holder->value);
    } catch (...) {
        return done(std::current_exception());
    }
    holder->value = std::move(copy);
    save(holder, [holder, done = std::move(done)](std::exception_ptr error) {
        // Set before done runs, so the callback can already read it.
        holder->rejectionEvidenceSaved = error == nullptr;
        done(error);
    });
}

}  // namespace tavlen
