/*
 * Sorts a caught exception by rethrowing it and seeing which handler takes it, so both functions
 * need a non-null pointer.
 */
#include "Tavlen/subtitles/transcription/TranscriptionErrors.h"

#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/media/audio/AudioWindowReader.h"

namespace tavlen::TranscriptionErrors {

bool isCancellation(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AudioWindowReader::CancellationError&) {
        return true;
    } catch (const ExportCancelledError&) {
        return true;
    } catch (...) {
    }
    return false;
}

std::string message(std::exception_ptr error, const std::string& fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The text belongs to the exception object; it is copied into the returned string here.
        return e.what();
    } catch (...) {
    }
    return fallback;
}

}  // namespace tavlen::TranscriptionErrors
