#pragma once
// The HTTP requests of the four job operations, built apart from sending so that what each one
// asks for (path, body, time-out) can be read without a server.
#include "Tavlen/cloud/api/PellamAPI.h"

#include <string>
#include <string_view>

namespace tavlen {

struct PellamJobRequest;

namespace PellamJobCalls {

// Each checks first what must hold before anything is sent (the film fields, the job id) and
// throws that check's error.
platform::net::HttpsRequest quote(const PellamAPI& api, const PellamJobRequest& request, const std::string& key);
platform::net::HttpsRequest submit(const PellamAPI& api, const PellamJobRequest& request, const std::string& key);
platform::net::HttpsRequest jobStatus(const PellamAPI& api, std::string_view id, const std::string& key);
platform::net::HttpsRequest cancelJob(const PellamAPI& api, std::string_view id, const std::string& key);

}  // namespace PellamJobCalls
}  // namespace tavlen
