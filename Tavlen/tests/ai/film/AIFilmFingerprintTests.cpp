// Production fingerprints: SHA-256 of the sorted compact JSON text. The digests are judged by
// Python's hashlib over a text that Python writes itself from the same document, so both the
// text form (key order, escapes, the number writer) and the digest are checked against an
// independent implementation.
#include "Tavlen/ai/film/AIFilmFingerprint.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tavlen::AIFilmProductionEvidence;
using mcpkit::JSONValue;

// Python's own writer: json.dumps with sorted keys, compact separators and ensure_ascii=False for
// every string, each number read as a 64-bit float. The number rule is written out here from
// Python's shortest round-trip digits: whole numbers below 2^53 as integers; any other number in
// plain or exponent notation, whichever is shorter (plain on a tie), a whole number's plain form
// being its exact value. json.dumps's own float text differs from that rule (0.0001, 2^53 as
// 9007199254740992.0), so it is not used for numbers.
constexpr const char* kPythonFingerprints = R"PY(
import decimal, hashlib, json, sys

def number(v):
    if v != v or v in (float('inf'), float('-inf')):
        raise ValueError('not finite')
    if v.is_integer() and abs(v) < 2.0 ** 53:
        return str(int(v))
    sign = '-' if v < 0 else ''
    t = decimal.Decimal(repr(abs(v))).as_tuple()
    raw = ''.join(map(str, t.digits))
    digits = raw.rstrip('0') or '0'
    exponent = t.exponent + len(raw) - len(digits)
    n = len(digits)
    x = n - 1 + exponent
    sci = digits[0] + ('.' + digits[1:] if n > 1 else '') + 'e' + ('-' if x < 0 else '+') + '%02d' % abs(x)
    if v.is_integer():
        plain = str(int(abs(v)))
    elif n + exponent > 0:
        plain = digits[:n + exponent] + '.' + digits[n + exponent:]
    else:
        plain = '0.' + '0' * -(n + exponent) + digits
    return sign + (plain if len(plain) <= len(sci) else sci)

def text(v):
    if v is None or v is True or v is False:
        return json.dumps(v)
    if isinstance(v, float):
        return number(v)
    if isinstance(v, str):
        return json.dumps(v, ensure_ascii=False)
    if isinstance(v, list):
        return '[' + ','.join(text(e) for e in v) + ']'
    return '{' + ','.join(json.dumps(k, ensure_ascii=False) + ':' + text(v[k]) for k in sorted(v)) + '}'

for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        value = json.loads(f.read().decode('utf-8'), parse_int=float, parse_constant=float)
    print(hashlib.sha256(text(value).encode('utf-8')).hexdigest())
)PY";

// An array of numbers from the smallest to the largest doubles, and of doubles with random bits,
// as our writer puts them: a digit string that is not the shortest, or a wrong choice between
// plain and exponent notation, reads back in Python as the same double but is written otherwise.
std::string numbersAcrossMagnitudes() {
    JSONValue::Array numbers;
    for (int exponent = -323; exponent <= 308; exponent += 3)
        for (const double mantissa : {1.0, 1.5, 2.220446049250313, 9.999999999999998, 1.0 / 3, -7.25})
            if (const double value = mantissa * std::pow(10.0, exponent); std::isfinite(value))
                numbers.emplace_back(value);
    std::mt19937_64 bits(71);
    while (numbers.size() < 2000) {
        const std::uint64_t pattern = bits();
        double value = 0;
        std::memcpy(&value, &pattern, sizeof value);
        if (std::isfinite(value)) numbers.emplace_back(value);
    }
    for (std::int64_t whole = 1; whole < (std::int64_t{1} << 62); whole = whole * 3 + 1) {
        numbers.emplace_back(static_cast<double>(whole));
        numbers.emplace_back(static_cast<double>(-whole) - 0.5);
    }
    return JSONValue(std::move(numbers)).encodedString();
}

struct SnapshotCase {
    std::string name;
    std::string json;
};

TEST(AIFilmFingerprint, EqualsPythonsHashOfItsOwnCompactSortedText) {
    ORVIK_REQUIRE_TOOL("python3");
    std::vector<SnapshotCase> cases = {
        {"empty object", "{}"},
        {"empty array", "[]"},
        {"null", "null"},
        {"a bare string", R"("solo")"},
        {"nested, keys in every order",
         R"({"b":1,"a":[true,false,null],"c":{"z":"","y":[],"x":{"k":[{"b":2,"a":1}]}}})"},
        {"keys by code point", R"({"B":1,"a":2,"_":3,"Z":4,"aa":5,"a\u0000":6,"é":7,"e":8,"😀":9,"名":10})"},
        {"unicode text", R"({"名前":"ビデオ編集","emoji":"😀👍🏽","café":"crème brûlée","rtl":"שלום","zwj":"👩‍💻"})"},
        {"escapes", R"({"q":"say \"hi\" \\ back","ctl":"\u0001\u001f\b\f\n\r\t","del":"\u007f","sep":"\u2028\u2029"})"},
        {"slashes stay as they are",
         R"({"url":"https://files.pellam.app/a/b?c=d","path":"/tmp/x/y.mov","esc":"a\/b"})"},
        {"negative zero", R"({"a":-0,"b":-0.0,"c":[0,-0e5]})"},
        {"fractions", R"([0.1,0.2,0.30000000000000004,1.5,-2.5e-5,3.141592653589793,0.001,0.0001,0.00012,123.456])"},
        {"exponents", R"([1e21,1e-7,1e16,1e15,1e100,-1e300,1.7976931348623157e308,2.2250738585072014e-308])"},
        {"the smallest double", R"({"tiny":5e-324,"minus":-5e-324})"},
        {"large integers",
         R"([9007199254740991,9007199254740992,9007199254740993,-9007199254740993,)"
         R"(12345678901234567890,123456789012345680000,1e22])"},
        {"a snapshot",
         R"({"clip_id":"3f2a9c1e-0000-4000-8000-00000000abcd","track":"V1","track_hidden":false,)"
         R"("source":{"path":"/tmp/a b/clip.mov","device":"2049","inode":"1234567","bytes":"4096",)"
         R"("modified":1766271234.123456789},)"
         R"("source_in":0,"source_out":2.5,"speed":1,"timeline_start":0,"timeline_end":2.5,"frame_rate":30,)"
         R"("canvas":"auto","effective_canvas":{"width":1920,"height":1080}})"},
        {"deep nesting", R"([[[[[[{"a":[[[{"b":[null]}]]]}]]]]]])"},
    };
    cases.push_back({"numbers across every magnitude", numbersAcrossMagnitudes()});
    tavlen::testing::TempFolder folder;
    const auto script = tavlen::testing::writeFile(folder / "fingerprints.py", kPythonFingerprints);
    std::vector<std::string> argv = {"python3", script.string()};
    std::vector<std::string> ours;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        argv.push_back(tavlen::testing::writeFile(folder / ("case" + std::to_string(i) + ".json"), cases[i].json));
        ours.push_back(fingerprint(JSONValue::decode(cases[i].json)));
    }
    const auto result = mediatest::runTool(argv, true);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string python;
        ASSERT_TRUE(std::getline(lines, python)) << cases[i].name;
        EXPECT_EQ(ours[i], python) << cases[i].name << ": " << JSONValue::decode(cases[i].json).encodedString();
        EXPECT_TRUE(isFingerprint(ours[i])) << ours[i];
    }
}

TEST(AIFilmFingerprint, Sha256OfTheStandardVectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [message, expected] : vectors) {
        const std::vector<std::string> digits = hexDigits(sha256(message));
        ASSERT_EQ(digits.size(), 32u);
        std::string joined;
        for (const auto& d : digits) {
            EXPECT_EQ(d.size(), 2u);
            joined += d;
        }
        EXPECT_EQ(joined, expected) << message.size();
    }
    // The digest's bytes in order, each as two lower-case digits.
    Digest digest{};
    digest[0] = 0x00;
    digest[1] = 0x0a;
    digest[2] = 0xf0;
    digest[31] = 0xff;
    const auto digits = hexDigits(digest);
    EXPECT_EQ(digits[0], "00");
    EXPECT_EQ(digits[1], "0a");
    EXPECT_EQ(digits[2], "f0");
    EXPECT_EQ(digits[31], "ff");
}

TEST(AIFilmFingerprint, HashesTheEncodedText) {
    const JSONValue value = JSONValue::decode(R"({"b":[1,2.5],"a":"x"})");
    std::string joined;
    for (const auto& d : hexDigits(sha256(R"({"a":"x","b":[1,2.5]})"))) joined += d;
    EXPECT_EQ(fingerprint(value), joined);
    // Equal values built in another key order, and -0 against 0, give the same fingerprint.
    const JSONValue built = JSONValue::object({{"b", JSONValue::array({1, 2.5})}, {"a", "x"}});
    const JSONValue reversed = JSONValue::object({{"a", "x"}, {"b", JSONValue::array({1.0, 2.5})}});
    EXPECT_EQ(fingerprint(built), fingerprint(value));
    EXPECT_EQ(fingerprint(reversed), fingerprint(value));
    EXPECT_EQ(fingerprint(JSONValue(-0.0)), fingerprint(JSONValue(0)));
    EXPECT_NE(fingerprint(JSONValue::object({{"a", "x"}})), fingerprint(value));
}

TEST(AIFilmFingerprint, RecognisesFingerprintText) {
    const std::string good = fingerprint(JSONValue(nullptr));
    std::string upper = good;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // 63 digits and then `last`.
    const auto endingIn = [](std::string_view last) {
        std::string text(63, 'a');
        text.append(last);
        return text;
    };
    std::vector<std::pair<std::string, bool>> cases;
    cases.emplace_back(good, true);
    cases.emplace_back(std::string(64, '0'), true);
    cases.emplace_back("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true);
    cases.emplace_back(upper, upper == good);
    cases.emplace_back(good.substr(0, 63), false);
    cases.emplace_back(endingIn("00"), false);
    cases.emplace_back("", false);
    cases.emplace_back(endingIn("g"), false);
    cases.emplace_back(endingIn(" "), false);
    cases.emplace_back(endingIn("\xC3"), false);
    for (const auto& [text, valid] : cases) EXPECT_EQ(isFingerprint(text), valid) << text;
}

}  // namespace
