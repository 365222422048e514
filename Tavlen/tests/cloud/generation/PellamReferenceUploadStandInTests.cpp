// A measured plan uploaded to the service's stand-in: each file registered with the purpose its
// role asks for and stored as it is on disk (sha256 by openssl), each link placed where the job
// request names its role, one file after another.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "model/timeline/AIToolFailure.h"
#include "platform/net/tests/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using tavlen::PellamModel;
using tavlen::PellamReference;
using tavlen::PellamReferencePlan;

class PellamReferenceUpload : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        api = standInAPI();
        auto decoded = PellamModel::decode(JSONValue::decode(
            R"({"id": "omni", "kind": "text_to_video", "title": "Omni",
                "inputs": {"first_frame": {"upload_purpose": "keyframe"}, "reference_video": {"upload_purpose": 7}}})"));
        // A failed decode leaves SetUp here, before the empty optional would be dereferenced.
        ASSERT_TRUE(decoded);
        model = *decoded;
    }

    // Writes a file into the test's folder and returns the reference that describes it. The size
    // goes both into the file and into `bytes`, so the two agree. The content is one letter
    // repeated, picked by the length of the name: "first.png" has 9 characters and is filled with
    // 'j', "last.jpg" has 8 and is filled with 'i'.
    PellamReference file(const std::string& name, const std::string& type, const std::string& role,
                         std::optional<std::string> contentType, int size = 3000) {
        const fs::path path = folder_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an upload or openssl reads it.
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(size), static_cast<char>('a' + name.size() % 20));
        PellamReference reference;
        reference.type = type;
        reference.file = path;
        reference.role = role;
        reference.bytes = size;
        reference.contentType = std::move(contentType);
        return reference;
    }

    std::vector<JSONValue> registrations() const { return s().received("POST", "/api/orvik/v1/uploads"); }
    // The link the stand-in serves an uploaded file under: https://.../originals/TOKEN/NAME, stored as sent.
    std::string storedSha256(const std::string& link) const {
        // The token is what follows "/storage/" in a recorded path: "/storage/abc" belongs to a
        // link with "/originals/abc/" in it. The closing slash keeps "abc" from matching a link
        // whose token is "abcd".
        for (const JSONValue& r : s().received())
            if (const std::string* path = r.stringMember("path");
                path && path->starts_with("/storage/") &&
                link.find("/originals/" + path->substr(std::string("/storage/").size()) + "/") != std::string::npos)
                return *r.stringMember("sha256");
        // No match gives an empty text, which equals no digest, so the comparison in the test
        // fails.
        return {};
    }

    tavlen::PellamAPI api;
    PellamModel model;
};

TEST_F(PellamReferenceUpload, FramesGoIntoTheInputs) {
    const PellamReferencePlan plan{"frames",
                                   {file("first.png", "image", "first_frame", "image/png"),
                                    file("last.jpg", "image", "last_frame", "image/jpeg", 5000)},
                                   std::nullopt};
    // The progress callback locks because the test does not count on being called back on its own
    // thread.
    std::mutex lock;
    std::vector<double> seen;
    const PellamReferencePlan::Uploaded uploaded = plan.upload(model, api, cloudtest::kStandInKey, [&](double f) {
        std::lock_guard guard(lock);
        seen.push_back(f);
    });
    EXPECT_TRUE(uploaded.references.empty());
    ASSERT_EQ(uploaded.inputs.size(), 2u);
    const std::string* first = uploaded.inputs.at("image_url").stringValue();
    const std::string* last = uploaded.inputs.at("last_frame_url").stringValue();
    // Both links are dereferenced below, so a missing one ends the test here.
    ASSERT_TRUE(first && last);
    EXPECT_TRUE(first->starts_with(s().url("/originals/"))) << *first;
    EXPECT_EQ(storedSha256(*first), nettest::opensslSha256(plan.files[0].file));
    EXPECT_EQ(storedSha256(*last), nettest::opensslSha256(plan.files[1].file));

    const std::vector<JSONValue> asked = registrations();
    ASSERT_EQ(asked.size(), 2u);
    // The role's own purpose where the catalogue names one, else the file's type.
    EXPECT_EQ(*asked[0]["json"], JSONValue::object({{"bytes", 3000}, {"content_type", "image/png"},
                                                    {"filename", "first.png"}, {"purpose", "keyframe"}}));
    // The model has no entry for last_frame, so the reference's type is sent.
    EXPECT_EQ(*asked[1]["json"]->stringMember("purpose"), "image");

    // The whole in one rising fraction: the first file's share ends at a half, the last at 1.
    ASSERT_FALSE(seen.empty());
    // Equal neighbours count as sorted, so a fraction may be reported twice but may not fall.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
    // The shares go by the number of files and not by their bytes: by bytes the first file would
    // end at 3000 / 8000 = 0.375.
    EXPECT_NE(std::find(seen.begin(), seen.end(), 0.5), seen.end());
    for (double f : seen) EXPECT_TRUE(f >= 0 && f <= 1) << f;
}

// The video and the audio become list entries in the plan's order, while the document's link and
// the web address land in the inputs, under file_url and web_url.
TEST_F(PellamReferenceUpload, ReferencesGoIntoTheListAndOtherLinksUnderTheirRole) {
    const PellamReferencePlan plan{"multimodal",
                                   {file("ref.mp4", "video", "reference_video", "video/mp4"),
                                    file("brief.pdf", "document", "file_url", "application/pdf"),
                                    file("voice.wav", "audio", "reference_audio", "audio/wav")},
                                   std::string("https://example.com/story")};
    const PellamReferencePlan::Uploaded uploaded = plan.upload(model, api, cloudtest::kStandInKey);
    ASSERT_EQ(uploaded.references.size(), 2u);
    EXPECT_EQ(*uploaded.references[0].stringMember("type"), "video");
    EXPECT_EQ(*uploaded.references[1].stringMember("type"), "audio");
    // Two members are the type and the link; the role, the size and the file name stay out of the
    // entry.
    EXPECT_EQ(uploaded.references[0].objectValue()->size(), 2u);
    EXPECT_EQ(storedSha256(*uploaded.references[0].stringMember("url")), nettest::opensslSha256(plan.files[0].file));
    EXPECT_EQ(storedSha256(*uploaded.inputs.at("file_url").stringValue()), nettest::opensslSha256(plan.files[1].file));
    EXPECT_EQ(uploaded.inputs.at("web_url"), JSONValue("https://example.com/story"));
    // Just file_url and web_url: no link of a list entry is repeated among the inputs.
    EXPECT_EQ(uploaded.inputs.size(), 2u);
    // A purpose that is not a text counts as none.
    const std::vector<JSONValue> asked = registrations();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(*asked[0]["json"]->stringMember("purpose"), "video");
    // file_url has no entry in the model at all, which leads to the file's type just as the
    // numeric purpose does.
    EXPECT_EQ(*asked[1]["json"]->stringMember("purpose"), "document");
}

TEST_F(PellamReferenceUpload, NothingIsSentForAFileWithoutFormatOrAfterACancel) {
    const PellamReferencePlan unknown{"multimodal", {file("blob.bin", "document", "file_url", std::nullopt)}, std::nullopt};
    try {
        unknown.upload(model, api, cloudtest::kStandInKey);
        // Reached only when the upload returns without throwing.
        ADD_FAILURE() << "uploaded";
    } catch (const tavlen::AIToolFailure& failure) {
        // The message gives the file's name without its folder.
        EXPECT_EQ(std::string(failure.what()), "Cannot determine input format: blob.bin.");
    }
    const PellamReferencePlan plan{"frames", {file("first.png", "image", "first_frame", "image/png")}, std::nullopt};
    std::stop_source stop;
    // The stop is requested before the upload begins, so the plan's file must not even be
    // registered.
    stop.request_stop();
    EXPECT_THROW(plan.upload(model, api, cloudtest::kStandInKey, {}, stop.get_token()), tavlen::PellamCancelled);
    // Covers both attempts above, and has to stand before the upload with the wrong key, which
    // gets as far as a registration.
    EXPECT_TRUE(registrations().empty());

    // A refused registration ends the upload with the client's failure; nothing partial comes back.
    EXPECT_THROW(plan.upload(model, api, "pk_not_the_key"), tavlen::PellamFailure);
    // Only the plan's web address needs no upload.
    const PellamReferencePlan web{"multimodal", {}, std::string("https://example.com")};
    EXPECT_EQ(web.upload(model, api, cloudtest::kStandInKey).inputs,
              (JSONValue::Object{{"web_url", JSONValue("https://example.com")}}));
}

}  // namespace
