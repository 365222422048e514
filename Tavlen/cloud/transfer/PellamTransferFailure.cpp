/*
 * Maps the kind of an ended transfer to the exception its caller sees, opening each network text
 * with the subject passed in.
 */
#include "Tavlen/cloud/transfer/PellamTransferFailure.h"

#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include <string>

namespace tavlen {

void throwTransferFailure(const platform::net::HttpsResult& result, std::string_view what) {
    using Kind = platform::net::HttpsResult::Kind;
    const std::string subject(what);
    switch (result.kind) {
    case Kind::cancelled:
        throw PellamCancelled();
    case Kind::refused:
        throw PellamFailure::network(subject + " was sent to an address that is not https");
    case Kind::timedOut:
        throw PellamFailure::network(subject + " timed out");
    case Kind::tooLarge:
        // The shift turns bytes into whole GiB: 8 << 30 becomes 8, so a limit that is no multiple
        // of a GiB would be shown rounded down.
        throw PellamFailure::network(subject + " is larger than " + std::to_string(kPellamMostDownloadBytes >> 30) + " GiB");
    case Kind::file:
        throw PellamFailure::network(subject + " could not be written to disk");
    case Kind::ok:
        throw PellamFailure::badAnswer(static_cast<int>(result.status));
    case Kind::transport:
        break;
    }
    // Reached by transport, and by any kind the switch does not list: a [[noreturn]] function must
    // not return.
    throw PellamFailure::network(subject + " failed: the connection could not be made or broke off");
}

}  // namespace tavlen
