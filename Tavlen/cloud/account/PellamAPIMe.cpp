// GET "me": the account answer, on the client's request construction and sending.
#include "Tavlen/cloud/account/PellamDateCoding.h"
#include "Tavlen/cloud/account/PellamMe.h"
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"

namespace tavlen {

PellamMe PellamAPI::me(const std::string& key, std::stop_token stop) const {
    const Answer answer = send(request("me", "GET", key), std::move(stop));
    // Whatever the 2xx status, an answer that does not read is an unusable one.
    try {
        return PellamMe::decode(mcpkit::JSONValue::decode(answer.body));
    } catch (const mcpkit::JSONError&) {
        throw PellamFailure::badAnswer(200);
    } catch (const PellamDecodingError&) {
        throw PellamFailure::badAnswer(200);
    }
}

}  // namespace tavlen
