#pragma once
// What an ended transfer of the HTTPS client stands for, in the cloud client's terms. The
// texts name no address: a storage link carries its signature in its query.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "platform/net/HttpsClient.h"

#include <string_view>

namespace tavlen {

// A transfer that did not end with an answer: cancelled gives PellamCancelled, the rest a
// network failure whose text starts with `what` ("the upload", "the download").
[[noreturn]] void throwTransferFailure(const platform::net::HttpsResult& result, std::string_view what);

}  // namespace tavlen
