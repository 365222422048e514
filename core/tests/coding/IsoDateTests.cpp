// Internet date-times judged against Python's datetime.fromisoformat: every text we read gives
// the instant Python gives; every text Python reads that we refuse says why in the table.
#include "core/coding/IsoDate.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace std::chrono;
using tavlen::coding::formatInternetDateTime;
using tavlen::coding::parseInternetDateTime;
namespace fs = std::filesystem;

// A refused row with an empty why also claims that Python refuses the text; the comparison fails
// if Python reads it.
struct DateCase {
    const char* text;
    bool ours;          // we read it
    const char* why;    // when Python reads it and we don't: what the form lacks
};

const DateCase kCases[] = {
    {"2024-02-29T12:34:56Z", true, ""},
    {"2024-02-29T12:34:56.5Z", true, ""},
    {"2024-02-29T12:34:56.123456Z", true, ""},
    {"2024-02-29T12:34:56.123456789Z", true, ""},
    {"2024-02-29T12:34:56.1234567891234Z", true, ""},
    {"2024-02-29T12:34:56+02:00", true, ""},
    {"2024-02-29T12:34:56.250-05:30", true, ""},
    {"1999-12-31T23:59:59-00:00", true, ""},
    {"2000-01-01T00:00:00+23:59", true, ""},
    {"1970-01-01T00:00:00Z", true, ""},
    {"1969-12-31T23:59:59.999Z", true, ""},
    {"1900-03-01T00:00:00Z", true, ""},
    {"2024-02-29", false, "a date alone"},
    {"2024-02-29 12:34:56Z", false, "a space for the T"},
    {"2024-02-29T12:34:56", false, "no zone designator"},
    {"2024-02-29T12:34:56+0200", false, "an offset without its colon"},
    {"2024-02-29T12:34Z", false, "no seconds"},
    {"2024-01-01T00:00:00.Z", false, "a point without digits"},
    {"2024-01-01T00:00:00,5Z", false, "a comma for the point"},
    {"2024-01-01T00:00:00+02:00:30", false, "seconds in the offset"},
    {"2024-02-29t12:34:56z", false, ""},
    {"2023-02-29T00:00:00Z", false, ""},
    {"2024-13-01T00:00:00Z", false, ""},
    {"2024-01-01T24:00:00Z", false, ""},
    {"2024-01-01T00:00:60Z", false, ""},
    {"2024-01-01T00:00:00+24:00", false, ""},
    {"2024-01-01T-1:00:00Z", false, ""},
    {"not a date", false, ""},
    {"", false, ""},
};

// Python's reading of each line of `texts`: "ok MICROS" (since the epoch), "naive", or "err".
std::vector<std::string> pythonReadings(const std::vector<std::string>& texts) {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/orvik-isodate-XXXXXX";
    // An empty result reaches the callers as a wrong line count, which their size assertion
    // catches.
    if (!::mkdtemp(pattern)) return {};
    const fs::path folder = pattern;
    {
        // The inner block closes both files, and so flushes them, before Python opens them.
        std::ofstream out(folder / "texts.txt");
        for (const std::string& t : texts) out << t << '\n';
        std::ofstream script(folder / "judge.py");
        // Each text ends in a line feed, so split leaves one extra empty piece, which [:-1] drops.
        // The table's own empty text survives as a line and gets its answer, keeping answers and
        // rows aligned.
        script << "import sys\n"
                  "from datetime import datetime, timezone, timedelta\n"
                  "epoch = datetime(1970, 1, 1, tzinfo=timezone.utc)\n"
                  "for line in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
                  "    try:\n"
                  "        d = datetime.fromisoformat(line)\n"
                  "    except ValueError:\n"
                  "        print('err'); continue\n"
                  "    if d.tzinfo is None: print('naive')\n"
                  "    else: print('ok', (d - epoch) // timedelta(microseconds=1))\n";
    }
    const std::string command = "python3 '" + (folder / "judge.py").string() + "' '" + (folder / "texts.txt").string() + "'";
    std::vector<std::string> lines;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe)) {
            std::string line(buf);
            // fgets keeps the line feed, which would spoil the exact comparisons with "ok ...".
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        }
        ::pclose(pipe);
    }
    // The error_code form does not throw, so a failed cleanup cannot fail the test.
    std::error_code ec;
    fs::remove_all(folder, ec);
    return lines;
}

std::int64_t micros(system_clock::time_point t) {
    // Rounds down, not toward zero, because Python cuts the fraction after six digits, counted
    // forward from the whole second. For -250000001 ns both give -250001, where a plain cast would
    // give -250000.
    return floor<microseconds>(t).time_since_epoch().count();
}

TEST(InternetDateTime, ReadsWhatPythonReadsAsTheSameInstant) {
    ORVIK_REQUIRE_TOOL("python3");
    std::vector<std::string> texts;
    for (const DateCase& c : kCases) texts.emplace_back(c.text);
    const std::vector<std::string> python = pythonReadings(texts);
    // Fatal, because the loop indexes python by table row.
    ASSERT_EQ(python.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const DateCase& c = kCases[i];
        SCOPED_TRACE(std::string("\"") + c.text + "\", Python: " + python[i]);
        const auto ours = parseInternetDateTime(c.text);
        EXPECT_EQ(ours.has_value(), c.ours);
        if (ours) {
            // A text we read must be "ok" in Python too, so "naive" and "err" fail here. The
            // instants are compared to the microsecond; finer digits are checked in the next
            // tests.
            EXPECT_EQ(python[i], "ok " + std::to_string(micros(*ours)));
        } else if (python[i] != "err") {
            EXPECT_STRNE(c.why, "") << "Python reads it; the table must say why we don't";
        }
    }
}

TEST(InternetDateTime, KeepsNanosecondsAndCutsTheRest) {
    const auto t = parseInternetDateTime("2024-02-29T12:34:56.1234567891Z");
    ASSERT_TRUE(t);
    // The tenth digit, 1, is cut. The remainder by one second is the bare fraction, as this
    // instant lies after the epoch.
    EXPECT_EQ(duration_cast<nanoseconds>(t->time_since_epoch()).count() % 1'000'000'000, 123'456'789);
    // Before the epoch the fraction still counts forward from the whole second.
    const auto before = parseInternetDateTime("1969-12-31T23:59:59.25Z");
    ASSERT_TRUE(before);
    // 23:59:59 is -1000 ms, and the fraction adds 250.
    EXPECT_EQ(duration_cast<milliseconds>(before->time_since_epoch()).count(), -750);
    // Only what the clock holds, a fraction at its very end included, never an overflow.
    EXPECT_TRUE(parseInternetDateTime("2261-12-31T23:59:59.999999999Z"));
    EXPECT_TRUE(parseInternetDateTime("1678-01-01T00:00:00Z"));
    // A signed 64-bit count of nanoseconds ends at 23:47:16.854775807 on this day: the whole
    // second still fits, but not with this fraction.
    EXPECT_FALSE(parseInternetDateTime("2262-04-11T23:47:16.999999999Z"));
    // The same count begins at 00:12:43.145224192, so this whole second lies just before it.
    EXPECT_FALSE(parseInternetDateTime("1677-09-21T00:12:43Z"));
    EXPECT_FALSE(parseInternetDateTime("9999-12-31T23:59:59Z"));
}

TEST(InternetDateTime, WritesUtcNanosecondsThatReadBackExactly) {
    ORVIK_REQUIRE_TOOL("python3");
    const std::vector<system_clock::time_point> times{
        system_clock::time_point{},
        system_clock::time_point{} + nanoseconds(1'709'210'096'123'456'789LL),
        system_clock::time_point{} - nanoseconds(250'000'001),
        floor<seconds>(system_clock::now()),
        system_clock::now(),
    };
    std::vector<std::string> written;
    for (const auto& t : times) {
        written.push_back(formatInternetDateTime(t));
        SCOPED_TRACE(written.back());
        // Nineteen characters to the seconds, the point, nine digits and the Z make 30; a whole
        // second is written with nine zeros.
        EXPECT_EQ(written.back().size(), 30u);
        EXPECT_EQ(written.back().back(), 'Z');
        // Equality on the clock's own time points, so not even the last digit may be lost.
        EXPECT_EQ(parseInternetDateTime(written.back()), t);
    }
    EXPECT_EQ(formatInternetDateTime(system_clock::time_point{} + nanoseconds(1'709'210'096'123'456'789LL)),
              "2024-02-29T12:34:56.123456789Z");
    // 250000001 ns before the epoch falls in the second 23:59:59, and 1 - 0.250000001 leaves
    // .749999999.
    EXPECT_EQ(formatInternetDateTime(system_clock::time_point{} - nanoseconds(250'000'001)),
              "1969-12-31T23:59:59.749999999Z");
    const std::vector<std::string> python = pythonReadings(written);
    ASSERT_EQ(python.size(), written.size());
    // Python holds microseconds only, so the expected value goes through micros as well.
    for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(python[i], "ok " + std::to_string(micros(times[i]))) << written[i];
}

TEST(IsoDate, WholeSecondFormRefusesSignsInItsFields) {
    // "-1" fills the two places of the hour, so a number reader that takes signs would accept it;
    // "+4" does the same for the minutes.
    EXPECT_FALSE(tavlen::coding::parseIsoDate("2024-01-02T-1:00:00Z"));
    EXPECT_FALSE(tavlen::coding::parseIsoDate("2024-01-02T03:+4:05Z"));
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(tavlen::coding::parseIsoDate("2024-01-02T03:04:05Z"));
    EXPECT_EQ(tavlen::coding::formatIsoDate(*tavlen::coding::parseIsoDate("2024-01-02T03:04:05Z")), "2024-01-02T03:04:05Z");
}

}  // namespace
