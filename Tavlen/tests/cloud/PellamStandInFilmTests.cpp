// The stand-in as the official film path meets it, through the real client: an uploaded original
// comes back as a durable "originals" link that the render check accepts and that serves the
// bytes sent, and a job posted with a film renders its first image into a still or a short clip
// (judged by ffprobe, and by ffmpeg reading the picture's pixels back), billed as any job.
#include "Tavlen/cloud/film/PellamFilmRender.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using tavlen::PellamAPI;
using tavlen::PellamJobRequest;
using tavlen::PellamJobStatus;
using State = PellamJobStatus::State;

// Client calls and raw HTTP calls both use this key, so a balance read from /me belongs to the
// account that the client's jobs are billed to.
constexpr const char* kKey = cloudtest::kStandInKey;

// Tests make their pictures with ffmpeg, send them through the client, and judge what comes back
// with ffprobe and single decoded pixels. The helpers that return a value use EXPECT rather than
// ASSERT, because a fatal gtest assertion only compiles in a function returning void; a failing
// tool therefore marks the test failed, and the helper still returns.
class PellamStandInFilm : public cloudtest::StandInSuite {
protected:
    // A skip or fatal failure in the base SetUp only leaves that function, so the state has to be
    // looked at here before going on. out_ is set last and stays an empty path if setup stops
    // early.
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        out_ = ownFolder();
    }

    // A 320x240 picture of one colour, made by ffmpeg.
    fs::path picture(const std::string& name, const char* colour) const {
        const fs::path file = out_ / name;
        // The lavfi colour source has no end of its own, so "-frames:v 1" is what makes ffmpeg
        // stop after one picture. The extension in the name picks the image format, and "-y" lets
        // a repeated name overwrite the earlier file.
        const referencetest::ToolRun run = referencetest::runTool(
            "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", std::string("color=c=") + colour + ":size=320x240",
                       "-frames:v", "1", file.string()});
        EXPECT_EQ(run.status, 0) << file;
        return file;
    }
    // Opened in binary and read through stream-buffer iterators, which skip no whitespace, so the
    // result can be compared byte for byte. A file that can't be opened gives an empty string.
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Leaving out the image leaves inputs unset, which is how the text_to_video case is made. The
    // two seconds asked for here are the length the clip checks expect, so the two must change
    // together.
    static PellamJobRequest filmRequest(const std::string& kind, const std::string& key,
                                        std::optional<std::string> image) {
        PellamJobRequest r;
        r.kind = kind;
        r.model = "seedance-2-pro";
        r.prompt = "A pilot turns a valve.";
        // The dereference relies on the literal being a JSON object.
        r.params = *JSONValue::decode(R"({"duration":2})").objectValue();
        if (image) r.inputs = {{"image_url", *image}};
        r.film = filmtest::middleShot();
        r.idempotencyKey = key;
        return r;
    }
    // The request with its quote's recipe, acknowledged seams and price, as a paid submission sends it.
    static PellamJobRequest quoted(const PellamAPI& api, PellamJobRequest request) {
        // The quote is asked for the bare request; the pin, seam review and credit limit are
        // copied onto it only afterwards.
        const tavlen::PellamQuote quote = api.quote(request, kKey);
        EXPECT_TRUE(quote.officialRecipe);
        // The expectation above does not stop the function, so this guard keeps a missing recipe
        // from being dereferenced.
        if (quote.officialRecipe) {
            request.recipePin = quote.officialRecipe->recipePin;
            request.seamReview = quote.officialRecipe->seamReview;
        }
        // The limit is exactly the quoted price, so the submission leaves no room for a higher
        // one.
        request.maxCredits = quote.credits;
        return request;
    }
    // Asks for just the stream fields and the container length. ffprobe writes the duration as a
    // JSON string, which is why callers convert it with std::stod. If the tool fails, a default
    // JSONValue comes back.
    static JSONValue probe(const fs::path& file) {
        const referencetest::ToolRun run = referencetest::runTool(
            "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration",
                        "-of", "json", file.string()});
        EXPECT_EQ(run.status, 0) << file;
        return run.status == 0 ? JSONValue::decode(run.out) : JSONValue();
    }
    // The RGB bytes of one pixel of the picture at `seconds`, as ffmpeg decodes it.
    std::string pixel(const fs::path& file, int x, int y, double seconds = 0) const {
        // Successive calls overwrite this one scratch file. That works because the bytes are read
        // into the returned string before the next call.
        const fs::path raw = out_ / "pixel.rgb";
        // The seek stands before "-i", so it applies to the input. One frame is cropped to a
        // single pixel and written as raw rgb24, which leaves exactly three bytes: red, green and
        // blue.
        const referencetest::ToolRun run = referencetest::runTool(
            "ffmpeg", {"-v", "error", "-y", "-ss", std::to_string(seconds), "-i", file.string(), "-frames:v", "1",
                       "-vf", "crop=1:1:" + std::to_string(x) + ":" + std::to_string(y) + ",format=rgb24", "-f",
                       "rawvideo", raw.string()});
        EXPECT_EQ(run.status, 0) << file;
        return bytesOf(raw);
    }
    // Lossy codecs shift colours a little, so each channel may be off by up to 24: a wanted 0x20
    // (32) accepts 8 to 56. Anything but three bytes, such as the output of a failed decode, is
    // not near.
    static bool near(const std::string& rgb, int r, int g, int b) {
        if (rgb.size() != 3) return false;
        // Where char is signed, the byte 0xe0 reads as -32 instead of 224, and without the cast a
        // perfect match would look 256 away.
        const auto close = [](char got, int want) { return std::abs(static_cast<unsigned char>(got) - want) <= 24; };
        return close(rgb[0], r) && close(rgb[1], g) && close(rgb[2], b);
    }

    fs::path out_;
};

// Each picture is uploaded under a name that needs different care in a URL, then fetched back by
// its link. A raw registration follows, with a file name that carries folders.
TEST_F(PellamStandInFilm, AnUploadedOriginalHasADurableLinkThatServesItsBytes) {
    if (IsSkipped() || HasFatalFailure()) return;
    const PellamAPI api = standInAPI();
    struct Case {
        const char* what;
        const char* name;    // the file's name on disk
        const char* served;  // the last piece of the link
    };
    // A space becomes %20, and the two dots in "a..b.png" become one underscore, while the file on
    // disk keeps its own name.
    const std::vector<Case> cases{
        {"a plain name", "first.png", "first.png"},
        {"a space, encoded", "my frame.png", "my%20frame.png"},
        {"dots that would climb out", "a..b.png", "a_b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = picture(c.name, "red");
        const std::string link = api.upload(file, "image/png", "image", kKey, [](double) {});
        const std::string prefix = s().url("/originals/");
        // Fatal, because the later requests are built from this link.
        ASSERT_TRUE(link.starts_with(prefix)) << link;
        EXPECT_TRUE(link.ends_with(std::string("/") + c.served)) << link;
        const JSONValue value(link);
        EXPECT_TRUE(tavlen::officialImageURL(&value, "inputs.image_url")) << link;
        // The link is fetched with no Authorization header passed, and the body must equal the
        // file exactly.
        EXPECT_EQ(s().call("GET", link).body, bytesOf(file));
        // Another name in the same folder is no file.
        EXPECT_EQ(s().call("GET", link.substr(0, link.rfind('/')) + "/other.png").status, 404);
    }
    // The registration's name never reaches the link's folder.
    const std::string body = R"({"bytes":3,"content_type":"image/png","filename":"../../etc/x.png","purpose":"image"})";
    // Posted raw so that the file name can contain a path. The registration's answer already holds
    // the link, so the three announced bytes are never sent.
    const auto registered = s().call("POST", s().baseURL() + "/uploads", &body,
                                     {{"Authorization", std::string("Bearer ") + kKey}, {"Content-Type", "application/json"}});
    const JSONValue answer = JSONValue::decode(registered.body);
    const std::string* link = answer.stringMember("file_url");
    ASSERT_TRUE(link) << registered.body;
    // Cuts off the server's address, so that only the path's own slashes are counted.
    const std::string path = link->substr(s().url("").size());
    // A path like /originals/folder/name has three slashes. Had "../../etc/x.png" come through
    // whole, there would be six.
    EXPECT_EQ(std::count(path.begin(), path.end(), '/'), 3) << path;
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

// Each case reads the balance, submits a quoted job, waits for its end, reads the balance again
// and then judges the downloaded file. The last part submits an image link with no file behind it.
TEST_F(PellamStandInFilm, AFilmJobRendersItsFirstImageIntoAStillOrAShortClip) {
    if (IsSkipped() || HasFatalFailure()) return;
    const PellamAPI api = standInAPI();
    // One upload serves the cases with an image. Its colour, 0x2040e0, is what the centre pixel is
    // compared with further down.
    const std::string link = api.upload(picture("first.png", "0x2040e0"), "image/png", "image", kKey, [](double) {});
    struct Case {
        const char* what;
        const char* kind;
        bool withImage;
        const char* videoFormat;  // switch "video_format", or none
        const char* codec;
        int width, height;
        bool timed;
    };
    // Size tells the formats apart as well as codec does: clips are 721 by 405 in WebM and 722 by
    // 406 in MP4.
    const std::vector<Case> cases{
        {"a still of the image", "image", true, nullptr, "png", 1024, 1024, false},
        {"a clip of the image in WebM", "image_to_video", true, nullptr, "vp9", 721, 405, true},
        {"a clip of the image in MP4", "image_to_video", true, "mp4", "h264", 722, 406, true},
        {"a clip from text", "text_to_video", false, "mp4", "h264", 722, 406, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sent in each case, with null for none, so a case never depends on the format that the
        // one before it set.
        s().control(JSONValue::object({{"video_format", c.videoFormat ? JSONValue(c.videoFormat) : JSONValue()}}));
        // Keys run from film-1 to film-4. A fresh key matters because a repeated one would name
        // the earlier job; it also names the downloaded file.
        const std::string key = "film-" + std::to_string(++n);
        const double before = *JSONValue::decode(s().call("GET", s().baseURL() + "/me", nullptr,
                                                          {{"Authorization", std::string("Bearer ") + kKey}})
                                                     .body)["credits"]->operator[]("balance")->doubleValue();
        const PellamJobStatus accepted =
            api.submit(quoted(api, filmRequest(c.kind, key, c.withImage ? std::optional(link) : std::nullopt)), kKey);
        const PellamJobStatus done = finishedJob(api, accepted.jobID);
        ASSERT_EQ(done.state, State::done);
        ASSERT_TRUE(done.result);
        ASSERT_TRUE(done.billing);
        EXPECT_EQ(*done.billing->json.stringMember("status"), "charged");
        const double after = *JSONValue::decode(s().call("GET", s().baseURL() + "/me", nullptr,
                                                         {{"Authorization", std::string("Bearer ") + kKey}})
                                                    .body)["credits"]->operator[]("balance")->doubleValue();
        // A missing reservation becomes -1, which no charge can equal.
        EXPECT_DOUBLE_EQ(before - after, done.creditsReserved.value_or(-1)) << "billed as any job";
        // The extension says nothing about the format, so the probe has to go by the content.
        const fs::path file = out_ / (key + ".out");
        api.download(done.result->url, file, [](double) {});
        const JSONValue probed = probe(file);
        const JSONValue* streams = probed["streams"];
        ASSERT_TRUE(streams && streams->arrayValue() && !streams->arrayValue()->empty()) << probed.encodedString();
        // Taking the front stream as the picture relies on the video stream coming before the
        // sound.
        const JSONValue& video = streams->arrayValue()->front();
        EXPECT_EQ(*video.stringMember("codec_name"), c.codec);
        EXPECT_EQ(video["width"]->intValue(), c.width);
        EXPECT_EQ(video["height"]->intValue(), c.height);
        if (c.timed) {
            EXPECT_EQ(streams->arrayValue()->size(), 2u) << "a clip has its sound";
            const std::string* duration = probed["format"]->stringMember("duration");
            ASSERT_TRUE(duration);
            EXPECT_NEAR(std::stod(*duration), 2.0, 0.2);
        }
        // Clips are sampled at one second, the middle of their two; the still has only its first
        // frame.
        const std::string centre = pixel(file, c.width / 2, c.height / 2, c.timed ? 1.0 : 0);
        if (c.withImage) {
            EXPECT_TRUE(near(centre, 0x20, 0x40, 0xe0)) << "the picture is the uploaded image";
            // Fitted whole: a wide frame keeps black bars beside the 4:3 picture.
            if (c.width > c.height) {
                // At a height of 405 a 4:3 picture is 540 wide, which leaves about 90 black pixels
                // on each side of a 721 wide frame, so x = 2 lies well inside the bar. The square
                // still is left out because its bars would be above and below.
                EXPECT_TRUE(near(pixel(file, 2, c.height / 2, c.timed ? 1.0 : 0), 0, 0, 0));
            }
        } else {
            EXPECT_FALSE(near(centre, 0x20, 0x40, 0xe0));
        }
    }

    // A film whose first image is no file uploaded here fails to make its file.
    s().control(JSONValue::object({{"video_format", JSONValue()}}));
    // The link has the right form but names a file this test never uploaded. Quote and submission
    // must still go through, since the failure is looked for while polling.
    const PellamJobStatus stray =
        api.submit(quoted(api, filmRequest("image_to_video", "film-stray", s().url("/originals/0000/none.png"))), kKey);
    bool refused = false;
    // Polled with raw calls so that the status and body can be read directly. The failure may come
    // on a later poll, so up to ten are made, stopping at the first 500.
    for (int poll = 0; poll < 10 && !refused; ++poll) {
        const auto reply = s().call("GET", s().baseURL() + "/jobs/" + stray.jobID, nullptr,
                                    {{"Authorization", std::string("Bearer ") + kKey}});
        if (reply.status == 500) {
            refused = true;
            EXPECT_NE(reply.body.find("standin_media_failed"), std::string::npos) << reply.body;
        }
    }
    EXPECT_TRUE(refused);
}

}  // namespace
