// PellamReferencePlan::upload: the measured files sent one after another through the service's
// upload, each link placed where the job request names its role.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "model/timeline/AIToolFailure.h"

namespace tavlen {

namespace {

// The catalogue's "upload_purpose" for the role when it names one, else the file's type.
std::string referenceUploadPurpose(const PellamModel& model, const PellamReference& reference) {
    if (auto entry = model.inputs.find(reference.role); entry != model.inputs.end())
        if (const std::string* purpose = entry->second.stringMember("upload_purpose")) return *purpose;
    return reference.type;
}

}  // namespace

PellamReferencePlan::Uploaded PellamReferencePlan::upload(const PellamModel& model, const PellamAPI& api,
                                                          const std::string& key,
                                                          const std::function<void(double)>& progress,
                                                          std::stop_token stop) const {
    Uploaded out;
    if (webURL) out.inputs["web_url"] = mcpkit::JSONValue(*webURL);
    // With no files this is 0, but the loop that divides by it does not run either.
    const double n = static_cast<double>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PellamReference& reference = files[i];
        // Checked before each file; the same token also goes into the transfer itself.
        if (stop.stop_requested()) throw PellamCancelled();
        if (!reference.contentType)
            throw AIToolFailure("Cannot determine input format: " + reference.file.filename().string() + ".");
        const double done = static_cast<double>(i);
        PellamAPI::Progress share;
        // Turns the fraction of one file into a fraction of the whole, every file weighing the
        // same whatever its size. Halfway through the second of four files this is (1 + 0.5) / 4 =
        // 0.375. The caller's function is held by reference, which lasts as long as this blocking
        // call.
        if (progress) share = [&progress, done, n](double fraction) { progress((done + fraction) / n); };
        const std::string link =
            api.upload(reference.file, *reference.contentType, referenceUploadPurpose(model, reference), key, share, stop);
        // Marks the file as complete even if the transfer never reported a full fraction.
        if (progress) progress((done + 1) / n);

        // Inputs are keyed by name, so a later file with the same role replaces the earlier link.
        // The references are a list and keep every file in pick order.
        const std::string& role = reference.role;
        if (role == "first_frame")
            out.inputs["image_url"] = mcpkit::JSONValue(link);
        else if (role == "last_frame")
            out.inputs["last_frame_url"] = mcpkit::JSONValue(link);
        else if (role.ends_with("_url"))
            out.inputs[role] = mcpkit::JSONValue(link);
        else
            out.references.push_back(mcpkit::JSONValue::object({{"type", reference.type}, {"url", link}}));
    }
    return out;
}

}  // namespace tavlen
