// The official render checks: original-image URLs (each row judged by Python's urllib.parse as
// well), references, and the combinations of kind, frames, mode and image counts.
#include "Tavlen/cloud/film/PellamFilmRender.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using filmtest::json;
using mcpkit::JSONValue;
using tavlen::PellamFilmError;

// ourVerdict matches these two texts exactly, and rows of the render table expect them too, so a
// reworded message has to be changed here as well.
const char* const kDurable =
    "Use a durable original image file_url from this account's /uploads, without credentials, queries or fragments.";
const char* const kUploads = "Use an original image file_url returned by /uploads.";

// The rule, written a second time over Python's own URL split: "ok", "durable" or "uploads" per
// URL. The scheme is compared as written, as urlsplit lowers it; an empty query or fragment is a
// "?" or "#" in the text, which urlsplit drops.
const char* const kJudge = R"PY(
import json, sys, unicodedata
from urllib.parse import urlsplit, unquote
for url in json.load(open(sys.argv[1], encoding='utf-8')):
    try:
        u = urlsplit(url)
        host = u.hostname
        user, password = u.username, u.password
        u.port
    except ValueError:
        print('durable'); continue
    path = unquote(u.path, errors='strict')
    ok = (url.split(':', 1)[0] == 'https' and u.netloc != '' and host and user is None and password is None
          and '?' not in url and '#' not in url
          and path.startswith('/originals/') and '..' not in path and '\\' not in path
          and not any(unicodedata.category(c) in ('Cc', 'Cf') for c in path))
    if not ok:
        print('durable'); continue
    pieces = path.split('/')
    print('ok' if len(pieces) >= 4 and pieces[2] and any(pieces[3:]) else 'uploads')
)PY";

// Writes the judge and the URLs to temporary files, runs python3 on them and returns one verdict
// per printed line, in the order of the URLs. A failed start or a script that stops early throws
// nothing here. It gives too few verdicts, so the caller must compare the sizes before indexing.
std::vector<std::string> pythonVerdicts(const std::vector<std::string>& urls) {
    const auto folder = std::filesystem::temp_directory_path();
    // The process id keeps test processes that run at the same time from overwriting each other's
    // files.
    const auto stem = "orvik-film-url-" + std::to_string(::getpid());
    const auto script = folder / (stem + ".py");
    const auto input = folder / (stem + ".json");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before python3 opens it. A named stream would need an explicit close.
    std::ofstream(script) << kJudge;
    JSONValue::Array array(urls.begin(), urls.end());
    // The URLs travel as a JSON file rather than on the command line, so characters such as ? and
    // # never reach the shell.
    std::ofstream(input, std::ios::binary) << JSONValue(array).encodedString();
    std::string out;
    const std::string command = "python3 '" + script.string() + "' '" + input.string() + "'";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // Reads until fread returns 0, since a pipe may deliver the output in several parts.
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    // pclose has waited for python3 to end by now, so neither file is taken away while it is being
    // read.
    std::filesystem::remove(script);
    std::filesystem::remove(input);
    std::vector<std::string> verdicts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) verdicts.push_back(line);
    return verdicts;
}

// Turns the outcome for one URL into the judge's words, so both can be compared with the same
// column of the table. A value that was given but comes back empty is "absent", which no row
// expects.
std::string ourVerdict(const std::string& url) {
    const JSONValue value(url);
    try {
        return tavlen::officialImageURL(&value, "u") ? "ok" : "absent";
    } catch (const PellamFilmError& error) {
        // A failed EXPECT is recorded and the function goes on, so a wrong field name is reported
        // with its URL and the verdict is still returned.
        EXPECT_EQ(error.field, "u") << url;
        if (error.message() == kDurable) return "durable";
        if (error.message() == kUploads) return "uploads";
        // An unexpected message is handed back as it is, so that the failed comparison prints it.
        return error.message();
    }
}

// The expected column is checked against Python and against officialImageURL separately. A failure
// marked (judge) points at the row or the Python rule, one without the mark at the C++ function.
TEST(PellamFilmRender, OriginalImageURLsAgreeWithPythonsURLSplit) {
    ORVIK_REQUIRE_TOOL("python3");
    struct Case {
        const char* name;
        std::string url;
        const char* verdict;
    };
    // The piece counts follow from splitting the decoded path at each slash.
    // "/originals/frame.png" gives three pieces and is "uploads"; "/originals//frame.png" gives
    // four, but the folder piece is empty, so it is "uploads" too. "/originals/acct//frame.png"
    // gives five with a name after the empty one, so it is "ok". The durable checks come first:
    // "/originals/acct%5Cframe.png" also has three pieces, yet its backslash makes it "durable".
    const std::vector<Case> cases = {
        {"folder and file", "https://files.pellam.app/originals/acct/frame.png", "ok"},
        {"deeper folders", "https://files.pellam.app/originals/acct/2026/frame.png", "ok"},
        {"a port", "https://files.pellam.app:8443/originals/acct/frame.png", "ok"},
        {"an encoded space in the name", "https://files.pellam.app/originals/acct/my%20frame.png", "ok"},
        {"unencrypted", "http://files.pellam.app/originals/acct/frame.png", "durable"},
        {"upper-case scheme", "HTTPS://files.pellam.app/originals/acct/frame.png", "durable"},
        {"another scheme", "file:///originals/acct/frame.png", "durable"},
        {"no host", "https:///originals/acct/frame.png", "durable"},
        {"a user", "https://me@files.pellam.app/originals/acct/frame.png", "durable"},
        {"a user and password", "https://me:pw@files.pellam.app/originals/acct/frame.png", "durable"},
        {"a query", "https://files.pellam.app/originals/acct/frame.png?sig=1", "durable"},
        {"an empty query", "https://files.pellam.app/originals/acct/frame.png?", "durable"},
        {"a fragment", "https://files.pellam.app/originals/acct/frame.png#top", "durable"},
        {"an empty fragment", "https://files.pellam.app/originals/acct/frame.png#", "durable"},
        {"another folder", "https://files.pellam.app/uploads/acct/frame.png", "durable"},
        {"originals without its slash", "https://files.pellam.app/originals", "durable"},
        {"dot dot", "https://files.pellam.app/originals/acct/../frame.png", "durable"},
        {"percent-encoded dot dot", "https://files.pellam.app/originals/acct/%2E%2E/frame.png", "durable"},
        {"an encoded backslash", "https://files.pellam.app/originals/acct%5Cframe.png", "durable"},
        {"an encoded control character", "https://files.pellam.app/originals/acct/fr%0Aame.png", "durable"},
        {"an encoded format character", "https://files.pellam.app/originals/acct/fr%E2%80%8Bame.png", "durable"},
        {"a file name alone", "https://files.pellam.app/originals/frame.png", "uploads"},
        {"an empty folder", "https://files.pellam.app/originals//frame.png", "uploads"},
        {"ends after its folder", "https://files.pellam.app/originals/acct/", "uploads"},
        {"ends after its folder and slashes", "https://files.pellam.app/originals/acct//", "uploads"},
        {"a file after an empty piece", "https://files.pellam.app/originals/acct//frame.png", "ok"},
    };
    std::vector<std::string> urls;
    for (const auto& c : cases) urls.push_back(c.url);
    const auto judged = pythonVerdicts(urls);
    // This has to stop the test, because the loop below indexes judged by the position of the case
    // and a short list would be read past its end.
    ASSERT_EQ(judged.size(), cases.size()) << "python3 did not judge every URL";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(judged[i], cases[i].verdict) << cases[i].name << " (judge)";
        EXPECT_EQ(ourVerdict(cases[i].url), cases[i].verdict) << cases[i].name;
    }
}

// These URLs stay out of the judged table because Python is more lenient about some of them:
// urlsplit accepts the raw space and unquote leaves "%zz" as text, so the judge would print "ok"
// for both. The open bracket and the port "80x" raise ValueError there.
TEST(PellamFilmRender, URLsThatDoNotParseOrAreNotStringsFail) {
    for (const char* url : {"https://files.pellam.app/originals/acct/my frame.png", "no scheme at all",
                            "https://files.pellam.app/originals/acct/%zz.png", "https://[::1/originals/a/b.png",
                            "https://files.pellam.app:80x/originals/a/b.png"})
        EXPECT_EQ(ourVerdict(url), "durable") << url;
    // A value of the wrong type is an error, whereas JSON null and a null pointer both count as no
    // URL and give an empty result without throwing.
    const JSONValue number(3.0);
    EXPECT_THROW(tavlen::officialImageURL(&number, "u"), PellamFilmError);
    const JSONValue null;
    EXPECT_FALSE(tavlen::officialImageURL(&null, "u"));
    EXPECT_FALSE(tavlen::officialImageURL(nullptr, "u"));
}

// The joiner and the next-line character take several bytes in UTF-8, so looking for single bytes
// below 0x20 would miss them. The accented letter is also more than one byte and must still pass,
// so rejecting bytes above 0x7F would be wrong as well.
TEST(PellamFilmRender, ControlAndFormatCharactersAreFound) {
    EXPECT_FALSE(tavlen::containsControlCharacters("frame.png"));
    EXPECT_TRUE(tavlen::containsControlCharacters("a\tb"));
    EXPECT_TRUE(tavlen::containsControlCharacters("a\u200Db"));  // zero-width joiner, Cf
    EXPECT_TRUE(tavlen::containsControlCharacters("a\u0085b"));  // next line, Cc
    EXPECT_FALSE(tavlen::containsControlCharacters("caf\u00e9"));
}

// The quotation marks belong to the value: it is JSON text, ready to be joined into a larger
// object.
const std::string kImage = R"("https://files.pellam.app/originals/acct/a.png")";
// The url argument must already be JSON text with its own quotes, as it is inserted without
// escaping.
std::string reference(const std::string& url = kImage) { return R"({"type":"image","url":)" + url + "}"; }

// One call of validateRender, with inputs and params as JSON text that must each hold an object.
// The message is compared only when a field is given, so accepted rows leave it empty.
struct RenderCase {
    const char* name;
    std::string kind;
    std::string inputs;
    std::string params;
    std::optional<std::string> field;  // none: accepted
    std::string message;
};

TEST(PellamFilmRender, KindsFramesModesAndCountsAgree) {
    // Expected wherever the frames do not suit the kind: a first frame with text_to_video, none
    // with image_to_video, a last frame alone, or references outside multimodal mode. A missing
    // mode and a numeric one such as 4 are both treated as frames.
    const std::string frames =
        "Use image_to_video with its first frame; last frame requires first and reference arrays require multimodal mode.";
    // Multimodal mode is refused in two ways: a first frame beside references, and a reference
    // array that is present but empty. The mode is compared by exact case, so "Frames" fails
    // earlier on params.mode.
    const std::string multimodal = "Multimodal images cannot be combined with first/last frames and must not be empty.";
    // What counts depends on the kind. For image, the first frame and two references make 3, so 3
    // passes and 2 is refused. In frames mode the first and last frames add nothing, so a stated 1
    // is refused. Null is taken as not stated, while the text "0" is refused although the number
    // would match.
    const std::string counted = "The count must match actual image assets, not future uploads.";
    // Zero seconds and a null count pass as no video reference; 0.5 seconds does not. When both
    // members are wrong, the count is the one reported.
    const std::string videoRefs = "Official no-footage shots cannot use video references.";
    // The error names the array element, as in inputs.references[1] for an incomplete second
    // entry. Only a url that is present but refused adds ".url" to the field. An extra member is
    // reported before the url is judged: the row with "w" also holds the unusable url "u".
    const std::string notImage = "Official no-footage references must be original images.";
    // These pieces are members without outer braces, so that a row can join several with commas
    // inside one object.
    const std::string first = R"("image_url":)" + kImage;
    const std::string last = R"("last_frame_url":)" + kImage;
    const std::string two = R"("references":[)" + reference() + "," + reference() + "]";
    const std::string one = R"("references":[)" + reference() + "]";
    const std::vector<RenderCase> cases = {
        {"unknown input", "image", R"({"video_url":"x"})", "{}", "inputs", "Unknown fields: video_url."},
        {"unknown kind", "video", "{}", "{}", "kind", "Official shots accept image, text_to_video or image_to_video."},
        {"first frame not a string", "image", R"({"image_url":3})", "{}", "inputs.image_url", kDurable},
        {"last frame checked after first", "image_to_video", "{" + first + R"(,"last_frame_url":"http://x/originals/a/b")" + "}",
         "{}", "inputs.last_frame_url", kDurable},
        {"references not an array", "image", R"({"references":{}})", "{}", "inputs.references",
         "Expected an ordered image-reference array."},
        {"a reference of another type", "image", R"({"references":[{"type":"video","url":3}]})", "{}",
         "inputs.references[0]", notImage},
        {"a reference without url", "image", R"({"references":[)" + reference() + R"(,{"type":"image"}]})", "{}",
         "inputs.references[1]", notImage},
        {"a reference with a null url", "image", R"({"references":[{"type":"image","url":null}]})", "{}",
         "inputs.references[0]", notImage},
        {"a reference with an extra member", "image", R"({"references":[{"type":"image","url":"u","w":1}]})", "{}",
         "inputs.references[0]", "Unknown fields: w."},
        {"a reference that is not an object", "image", R"({"references":["u"]})", "{}", "inputs.references[0]",
         "A complete object is required."},
        {"a reference's bad url", "image", R"({"references":[)" + reference(R"("https://h/originals/a.png")") + "]}",
         "{}", "inputs.references[0].url", kUploads},
        {"image with a last frame", "image", "{" + first + "," + last + "}", "{}", "inputs",
         "Image generation has no last frame."},
        {"image, first frame and two references", "image", "{" + first + "," + two + "}",
         R"({"reference_image_count":3})", std::nullopt, ""},
        {"image counted short", "image", "{" + first + "," + two + "}", R"({"reference_image_count":2})",
         "params.reference_image_count", counted},
        {"image ignores the mode", "image", "{" + two + "}", R"({"mode":"odd","reference_image_count":2})",
         std::nullopt, ""},
        {"text to video", "text_to_video", "{}", "{}", std::nullopt, ""},
        {"text to video with a first frame", "text_to_video", "{" + first + "}", "{}", "inputs", frames},
        {"image to video without a first frame", "image_to_video", "{}", "{}", "inputs", frames},
        {"image to video, first and last", "image_to_video", "{" + first + "," + last + "}", R"({"mode":"frames"})",
         std::nullopt, ""},
        {"frames count nothing", "image_to_video", "{" + first + "," + last + "}", R"({"reference_image_count":1})",
         "params.reference_image_count", counted},
        {"a last frame alone", "image_to_video", "{" + last + "}", "{}", "inputs", frames},
        {"references in frames mode", "text_to_video", "{" + one + "}", "{}", "inputs", frames},
        {"a numeric mode is frames", "image_to_video", "{" + first + "}", R"({"mode":4})", std::nullopt, ""},
        {"multimodal, one reference", "text_to_video", "{" + one + "}",
         R"({"mode":"multimodal","reference_image_count":1})", std::nullopt, ""},
        {"multimodal with a first frame", "image_to_video", "{" + first + "," + one + "}", R"({"mode":"multimodal"})",
         "inputs", multimodal},
        {"multimodal without references", "text_to_video", R"({"references":[]})", R"({"mode":"multimodal"})",
         "inputs", multimodal},
        {"another mode", "text_to_video", "{}", R"({"mode":"Frames"})", "params.mode",
         "Use frames or multimodal for an official video shot."},
        {"video seconds zero", "text_to_video", "{}", R"({"reference_video_seconds":0,"reference_video_count":null})",
         std::nullopt, ""},
        {"video seconds", "text_to_video", "{}", R"({"reference_video_seconds":0.5})", "params.reference_video_seconds",
         videoRefs},
        {"video count before seconds", "text_to_video", "{}",
         R"({"reference_video_count":"1","reference_video_seconds":2})", "params.reference_video_count", videoRefs},
        {"image count as text", "text_to_video", "{}", R"({"reference_image_count":"0"})",
         "params.reference_image_count", counted},
        {"image count null", "text_to_video", "{}", R"({"reference_image_count":null})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const JSONValue inputs = json(c.inputs);
        const JSONValue params = json(c.params);
        try {
            // Returning normally means accepted, so the next line fails for a row that names a
            // field. The last argument is the prefix of the reported fields, as in
            // "inputs.image_url".
            tavlen::film::validateRender(*inputs.objectValue(), c.kind, *params.objectValue(), "inputs");
            EXPECT_FALSE(c.field) << c.name << " was accepted";
        } catch (const PellamFilmError& error) {
            // Must be an ASSERT, since the next line dereferences the optional. It ends the whole
            // test, so rows after an unexpected refusal are not run.
            ASSERT_TRUE(c.field) << c.name << " refused: " << error.description();
            EXPECT_EQ(error.field, *c.field) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }
}

// The three references are identical and still count as 3, so duplicates are not merged. Null and
// a missing value count as 0 instead of failing as a wrong type.
TEST(PellamFilmRender, ReferencesAreCountedInOrder) {
    const JSONValue three = json("[" + reference() + "," + reference() + "," + reference() + "]");
    EXPECT_EQ(tavlen::officialReferences(&three, "r"), 3u);
    const JSONValue null;
    EXPECT_EQ(tavlen::officialReferences(&null, "r"), 0u);
    EXPECT_EQ(tavlen::officialReferences(nullptr, "r"), 0u);
}

}  // namespace
