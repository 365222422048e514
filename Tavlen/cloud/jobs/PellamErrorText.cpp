/*
 * Words a captured exception by rethrowing it and letting the first matching catch choose the
 * text, with one fixed sentence as the fallback.
 */
#include "Tavlen/cloud/jobs/PellamErrorText.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"

namespace tavlen {

namespace {
constexpr const char* kPellamErrorTextUnknown = "An unknown error stopped the Pellam request.";
}  // namespace

std::string pellamErrorText(const std::exception_ptr& error) {
    // std::rethrow_exception requires a non-null pointer, so an empty one is answered first.
    if (!error) return kPellamErrorTextUnknown;
    try {
        std::rethrow_exception(error);
    } catch (const PellamFailure& failure) {
        // PellamFailure::what() is for logs; the AI reads the runner's words.
        return PellamJobError::request(failure).message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
    }
    return kPellamErrorTextUnknown;
}

}  // namespace tavlen
