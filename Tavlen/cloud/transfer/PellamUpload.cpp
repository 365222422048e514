// PellamAPI::upload: the file registered with the service, then streamed from disk to the
// storage address the answer names, with the method and headers it gives and nothing of ours.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/transfer/CloudTransferDelegate.h"
#include "Tavlen/cloud/transfer/PellamTransferFailure.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"
#include "Tavlen/cloud/transfer/PellamUploadRegistration.h"

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace tavlen {

std::string PellamAPI::upload(const std::filesystem::path& file, const std::string& contentType,
                              const std::string& purpose, const std::string& key, const Progress& progress,
                              std::stop_token stop) const {
    using platform::net::HttpsResult;
    const std::string name = file.filename().string();
    // Only a regular file that we may read is registered: a pipe or a device would never end.
    struct stat facts {};
    if (::stat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || ::access(file.c_str(), R_OK) != 0)
        throw PellamFailure::network("could not read " + name);

    platform::net::HttpsRequest registration = request("uploads", "POST", key);
    setJSONBody(registration, PellamUploadRegistration::requestBody(facts.st_size, contentType, name, purpose));
    const Answer answer = send(std::move(registration), stop);
    std::optional<PellamUploadRegistration> target;
    try {
        target = PellamUploadRegistration::read(mcpkit::JSONValue::decode(answer.body));
    } catch (const mcpkit::JSONError&) {
    }
    if (!target) throw PellamFailure::badAnswer(200);

    auto delegate = std::make_shared<CloudTransferDelegate>(progress);
    platform::net::HttpsRequest transfer;
    transfer.url = target->uploadURL;
    transfer.method = target->method;
    transfer.headers = target->headers;
    transfer.uploadFile = file;
    transfer.timeout = kPellamTransferTime;
    transfer.maxBytes = kPellamMostUploadAnswerBytes;
    // The storage's headers may sign the request: they go to the address given and no further.
    transfer.followRedirects = false;
    transfer.onProgress = [delegate](std::int64_t sent, std::int64_t total) { delegate->report(sent, total); };
    const HttpsResult result = session->perform(std::move(transfer), stop);
    delegate->close();
    if (result.kind == HttpsResult::Kind::file) throw PellamFailure::network("could not read " + name);
    if (result.kind == HttpsResult::Kind::tooLarge) throw PellamFailure::badAnswer(static_cast<int>(result.status));
    if (!result.succeeded()) throwTransferFailure(result, "the upload");
    delegate->finished();
    return target->fileURL;
}

}  // namespace tavlen
