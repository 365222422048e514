/*
 * Makes the run's identifier on first use and keeps it, so that later project tokens share the
 * same beginning.
 */
#include "Tavlen/cloud/tasks/AppRunID.h"

#include "platform/system/Uuid.h"

namespace tavlen {

const std::string& appRunID() {
    static const std::string id = platform::Uuid::random().toString().substr(0, 8);
    return id;
}

std::string appProjectToken(std::uint64_t documentGeneration) {
    return appRunID() + "-" + std::to_string(documentGeneration);
}

}  // namespace tavlen
