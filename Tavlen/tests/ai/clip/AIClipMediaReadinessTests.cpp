/*
 * Checks how AIClipEdit decides whether a clip's media can be used for an edit, in a waiting form
 * (pictureInfo, which answers through a callback) and an immediate form (mediaReadiness, which
 * returns or throws). Each test builds a ReadinessFixture, whose MediaProbeCache gets its answers
 * from a table keyed by file name, so no media is decoded. Clips start as an unprobed movie.mp4
 * and are then altered to suit the case. Both forms are reduced to the same short strings so that
 * one table can hold their expected results side by side. Tests pump the Qt event loop until
 * callbacks arrive or running probes finish.
 */
#include "Tavlen/ai/clip/AIClipMediaReadiness.h"

#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "model/tests/edits/EditTestSupport.h"
#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// A size of 0 by 0 gives a probe that succeeds but reports no picture, which is a different case
// from a failed probe.
MediaInfo pictureOf(double width, double height) {
    MediaInfo info;
    info.duration = 4;
    info.displaySize = {width, height};
    return info;
}

// A folder of stand-in files and a probe cache whose probes answer from a table; one file's
// probe is held until the fixture ends, so the cache reports it as running.
struct ReadinessFixture {
    // The random id keeps runs from sharing a folder, since the destructor deletes the whole of
    // it.
    fs::path folder = fs::temp_directory_path() / ("orvik-readiness-" + platform::Uuid::random().toString());
    // An answer is either the file's info or an error text. A name that is not in the table gets
    // the error "unreadable".
    std::map<std::string, std::variant<MediaInfo, std::string>> answers;
    std::promise<void> release;
    // The probe function and the cache are declared after this, so the cache is destroyed before
    // the future, the table and the counter that its probes read.
    std::shared_future<void> held = release.get_future().share();
    // Atomic because probes run off the test's thread: the held one blocks, and the test must
    // still be able to carry on and release it.
    std::atomic<int> probes{0};
    MediaProbeCache cache{[this](const fs::path& file, const std::optional<fs::path>&) -> std::variant<MediaInfo, std::string> {
                              ++probes;
                              // Blocks until the destructor sets the promise, so a case can count
                              // on this probe still running.
                              if (file.filename() == "held.mp4") held.wait();
                              auto it = answers.find(file.filename().string());
                              return it == answers.end() ? std::variant<MediaInfo, std::string>(std::string("unreadable")) : it->second;
                          },
                          [] { return std::nullopt; }};

    ReadinessFixture() {
        testing::eventLoop();
        fs::create_directories(folder);
        for (const char* name : {"movie.mp4", "flat.mp4", "broken.mp4", "held.mp4", "photo.png", "sound.m4a"})
            std::ofstream(folder / name) << name;
        answers["movie.mp4"] = pictureOf(1920, 1080);
        answers["flat.mp4"] = pictureOf(0, 0);
        answers["held.mp4"] = pictureOf(640, 360);
    }
    ~ReadinessFixture() {
        // The order matters: a held probe can finish only after the release, the loop then waits
        // for the running probes to drain, and the folder goes last.
        release.set_value();
        while (cache.runningProbes() > 0) QCoreApplication::processEvents();
        fs::remove_all(folder);
    }
    std::string url(const std::string& name) const { return FileURL::fromPath(folder / name); }

    // Lets the cache learn a file's answer (or its failure) before the case runs.
    void prime(const std::string& name) {
        // The callback refers to this local promise, which stays alive because pumpUntil returns
        // only after the promise is set. A failed probe sets false and so ends the wait as well.
        std::promise<bool> done;
        auto future = done.get_future();
        cache.info(folder / name, [&done](std::optional<MediaInfo> i) { done.set_value(i.has_value()); });
        testing::pumpUntil(future);
    }

    // Turns the callback form into a plain return value. The promise is shared because
    // std::promise cannot be copied, and the shared pointer keeps the callback copyable.
    AIClipEdit::PictureInfoOutcome waitedInfo(const EditClip& clip, bool refusingPendingStill) {
        auto promise = std::make_shared<std::promise<AIClipEdit::PictureInfoOutcome>>();
        auto future = promise->get_future();
        AIClipEdit::pictureInfo(clip, cache, refusingPendingStill,
                                [promise](AIClipEdit::PictureInfoOutcome o) { promise->set_value(std::move(o)); });
        return testing::pumpUntil(future);
    }
};

// Clearing the info leaves the clip without a known picture size, so the answer has to come from
// the probe cache.
EditClip clipOf(const ReadinessFixture& f, const std::string& file) {
    EditClip clip = testing::makeClip(0, 4);
    clip.sourceURL = f.url(file);
    clip.info.reset();
    return clip;
}

// Gives the refusal's reason, "probed" with the width when fresh info came back, or "ready" when
// the call succeeded with nothing to add. A refusal without a "reason" in its details would break
// this helper.
std::string outcomeText(const AIClipEdit::PictureInfoOutcome& outcome) {
    if (const auto* error = std::get_if<AIToolError>(&outcome)) return *error->details->stringMember("reason");
    const auto& info = std::get<std::optional<MediaInfo>>(outcome);
    return info ? "probed " + std::to_string(static_cast<int>(info->displaySize.width)) : "ready";
}

// Uses the same words as outcomeText, but this form reports a refusal by throwing.
std::string readinessText(const EditClip& clip, MediaProbeCache& cache) {
    try {
        const std::optional<MediaInfo> info = AIClipEdit::mediaReadiness(clip, cache);
        return info ? "probed " + std::to_string(static_cast<int>(info->displaySize.width)) : "ready";
    } catch (const AIToolError& error) {
        return *error.details->stringMember("reason");
    }
}

TEST(AIClipMediaReadiness, BothVariantsDecideFromTheClipAndTheProbeCache) {
    struct Case {
        const char* name;
        std::function<void(ReadinessFixture&, EditClip&)> make;
        const char* waited;       // pictureInfo refusing pending stills
        const char* immediate;    // mediaReadiness
    };
    // The two columns differ where waiting helps: a file never probed gives its width when waited
    // for, but "metadata_probe_running" at once. A cached 0 by 0 size counts as failed when waited
    // for and as running otherwise, and a missing source has a different reason in each form.
    const Case cases[] = {
        {"known picture size", [](auto&, EditClip& c) { c.info = pictureOf(320, 240); }, "ready", "ready"},
        {"audio with its file missing", [](auto& f, EditClip& c) { c.isAudioOnly = true, c.sourceURL = f.url("gone.m4a"); },
         "ready", "ready"},
        {"never probed", [](auto&, EditClip&) {}, "probed 1920", "metadata_probe_running"},
        {"probed before", [](auto& f, EditClip&) { f.prime("movie.mp4"); }, "probed 1920", "probed 1920"},
        {"probe running", [](auto& f, EditClip& c) { c.sourceURL = f.url("held.mp4"), f.cache.info(f.folder / "held.mp4", [](auto) {}); },
         "metadata_probe_running", "metadata_probe_running"},
        {"probe failed before", [](auto& f, EditClip& c) { c.sourceURL = f.url("broken.mp4"), f.prime("broken.mp4"); },
         "metadata_probe_failed", "metadata_probe_failed"},
        {"cached without a picture", [](auto& f, EditClip& c) { c.sourceURL = f.url("flat.mp4"), f.prime("flat.mp4"); },
         "metadata_probe_failed", "metadata_probe_running"},
        {"source missing", [](auto& f, EditClip& c) { c.sourceURL = f.url("gone.mp4"); }, "media_unavailable", "source_missing"},
        {"still converting", [](auto& f, EditClip& c) { c.needsStillConversion = true, c.stillImageURL = f.url("photo.png"); },
         "still_conversion_pending", "still_conversion_pending"},
        {"still converting, image gone",
         [](auto& f, EditClip& c) { c.needsStillConversion = true, c.stillImageURL = f.url("gone.png"); }, "source_missing",
         "source_missing"},
        // Once converted, a still is a video clip like any other.
        {"converted still", [](auto& f, EditClip& c) { c.stillImageURL = f.url("photo.png"); }, "probed 1920", "metadata_probe_running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each form gets its own fixture, because a probe made for one would fill the cache and
        // could turn the other's "metadata_probe_running" into "probed 1920".
        for (int variant = 0; variant < 2; ++variant) {
            ReadinessFixture f;
            EditClip clip = clipOf(f, "movie.mp4");
            // Runs after clipOf, so a case can replace the default movie.mp4 and prime or start
            // probes in the same cache.
            c.make(f, clip);
            if (variant == 0) EXPECT_EQ(outcomeText(f.waitedInfo(clip, true)), c.waited);
            else EXPECT_EQ(readinessText(clip, f.cache), c.immediate);
        }
    }
}

TEST(AIClipMediaReadiness, RefusalsSayWhetherAndWhenToRetry) {
    ReadinessFixture f;
    EditClip still = clipOf(f, "movie.mp4");
    still.needsStillConversion = true;
    still.stillImageURL = f.url("photo.png");
    try {
        AIClipEdit::mediaReadiness(still, f.cache);
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const AIToolError& error) {
        EXPECT_EQ(error.message(), "The image is still converting; retry shortly. Nothing was applied.");
        // The details carry the clip id in lower case. The cast to unsigned char is needed because
        // std::tolower is undefined for negative values.
        std::string lower = still.id.toString();
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Comparing the whole object also catches an extra key. The file is named without its
        // extension.
        EXPECT_EQ(*error.details, JSONValue::object({{"status", "media_loading"},
                                                     {"retryable", true},
                                                     {"reason", "still_conversion_pending"},
                                                     {"clip_id", lower},
                                                     {"file", "photo"},
                                                     {"retry_after_ms", 500}}));
    }
    EditClip missing = clipOf(f, "gone.mp4");
    // Kept in a named variable because the error below is a reference into it.
    const auto outcome = f.waitedInfo(missing, true);
    const AIToolError& error = std::get<AIToolError>(outcome);
    EXPECT_EQ(error.message(), "The timeline media is missing. Relink it or replace it from the original image. Nothing was applied.");
    EXPECT_EQ(*error.details->stringMember("status"), "media_unavailable");
    EXPECT_EQ((*error.details)["retryable"]->boolValue(), false);
    // A refusal that cannot be retried leaves the delay out altogether instead of giving zero.
    EXPECT_EQ((*error.details)["retry_after_ms"], nullptr);
    EXPECT_EQ(*error.details->stringMember("file"), "gone");
    // A pending still that the edit does not need is no reason to refuse.
    EXPECT_EQ(outcomeText(f.waitedInfo(still, false)), "ready");
}

TEST(AIClipMediaReadiness, ARetryAfterTheBackgroundProbeFindsTheSize) {
    ReadinessFixture f;
    const EditClip clip = clipOf(f, "movie.mp4");
    // This call refuses and also starts the probe in the background, which is what makes the later
    // retry succeed.
    EXPECT_EQ(readinessText(clip, f.cache), "metadata_probe_running");
    while (f.cache.runningProbes() > 0) QCoreApplication::processEvents();
    EXPECT_EQ(readinessText(clip, f.cache), "probed 1920");
    // One probe in all: the second call was answered from the cache.
    EXPECT_EQ(f.probes, 1);
}

// A file the cache remembers as failed is probed again by the waiting variant.
TEST(AIClipMediaReadiness, TheWaitingVariantProbesAFailedFileAgain) {
    ReadinessFixture f;
    f.prime("broken.mp4");
    // The first probe has already finished with an error, so changing the table now acts as if the
    // file had become readable.
    f.answers["broken.mp4"] = pictureOf(800, 600);
    EXPECT_EQ(outcomeText(f.waitedInfo(clipOf(f, "broken.mp4"), true)), "probed 800");
    // One probe from prime and one from the waiting call.
    EXPECT_EQ(f.probes, 2);
}

}  // namespace
}  // namespace tavlen
